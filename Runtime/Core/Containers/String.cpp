/*
 * Holds the one explicit instantiation of the char string that the header declares extern.
 */
#include "Runtime/Core/Containers/String.h"

namespace core
{
template class basic_string<char>;
} // namespace core
