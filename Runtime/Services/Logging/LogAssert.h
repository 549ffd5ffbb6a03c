#pragma once

#include <cstdint>

// Every report of the engine goes through here.
void ReportLogEntry(const char* message, int32_t errorNum, const char* file, int32_t line, int32_t mode,
                    int32_t instanceID, int32_t identifier, intptr_t extra);

// printf-style console output.
void PrintfConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The concise forms engine code reports with (file "" and line 0).
void LogReport(int32_t mode, const char* message, int32_t instanceID = 0);
void LogReportFormat(int32_t mode, int32_t instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reports and returns retval; write CORVA_REPORT_RETURN(, mode, ...) in a
// void function.
#define CORVA_REPORT_RETURN(retval, mode, ...)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        LogReportFormat(mode, 0, __VA_ARGS__);                                                                         \
        return retval;                                                                                                 \
    } while (0)
