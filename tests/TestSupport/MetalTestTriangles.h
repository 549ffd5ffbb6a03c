#pragma once

// Triangles drawn with plain GL into the framebuffer a Metal render encoder
// bound: what the pipelines will draw through the layer, for tests that
// measure what the encoder's state does to a draw. The calling thread's
// context of the Metal device must be current.

#include <GLES3/gl32.h>

#include <array>
#include <cstdint>
#include <utility>

namespace metaltest
{
class Triangles
{
public:
    Triangles()
    {
        const char* vertex = "#version 300 es\n"
                             "in vec4 position;\n"
                             "void main() { gl_Position = position; }\n";
        const char* fragment = "#version 300 es\n"
                               "precision mediump float;\n"
                               "uniform vec4 color;\n"
                               "out vec4 result;\n"
                               "void main() { result = color; }\n";
        m_Program = glCreateProgram();
        for (const auto& [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                           std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(m_Program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(m_Program, 0, "position");
        glLinkProgram(m_Program);
        glGenVertexArrays(1, &m_VertexArray);
    }
    ~Triangles()
    {
        glDeleteVertexArrays(1, &m_VertexArray);
        glDeleteProgram(m_Program);
    }

    // Three clip-space points (x, y, z) in the order given.
    void Draw(const std::array<float, 9>& points, const std::array<uint8_t, 4>& color)
    {
        glUseProgram(m_Program);
        glUniform4f(glGetUniformLocation(m_Program, "color"), color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f,
                    color[3] / 255.0f);
        glBindVertexArray(m_VertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, points.data());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray(0);
        glBindVertexArray(0);
        glUseProgram(0);
    }

private:
    GLuint m_Program = 0;
    GLuint m_VertexArray = 0;
};

} // namespace metaltest
