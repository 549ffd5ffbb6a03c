#pragma once

// Tests of answers found once per run from the main bundle and the user's
// folders: the parent makes a folder of the test's own, and the checks run
// in a child process started with CORVA_BUNDLE_PATH and the XDG folders
// pointing into it, where everything is found afresh.

#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

class ChildBundleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (testing_child::InChild())
        {
            const char* root = std::getenv("CORVA_TEST_ROOT");
            ASSERT_NE(nullptr, root);
            m_Root = root;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-bundle-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Root = pattern;
        std::filesystem::create_directories(Bundle());
    }
    void TearDown() override
    {
        if (!testing_child::InChild())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Root, ignored);
        }
    }

    std::string Bundle() const { return m_Root + "/bundle"; }
    std::string Library() const { return m_Root + "/data/corva3d"; }

    // Writes a file of the bundle (in the parent only).
    void WriteBundleFile(const std::string& relative, const std::string& bytes) const
    {
        if (testing_child::InChild())
            return;
        const std::filesystem::path path = std::filesystem::path(Bundle()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The environment of the child: the bundle, the user's folders and
    // extra variables (an empty value unsets one).
    std::map<std::string, std::string> ChildEnvironment(const std::map<std::string, std::string>& extra = {}) const
    {
        std::map<std::string, std::string> variables = {
            {"CORVA_TEST_ROOT", m_Root},
            {"CORVA_BUNDLE_PATH", Bundle()},
            {"XDG_DATA_HOME", m_Root + "/data"},
            {"XDG_CACHE_HOME", m_Root + "/cache"},
            {"XDG_CONFIG_HOME", m_Root + "/config"},
        };
        for (const auto& [name, value] : extra)
            variables[name] = value;
        return variables;
    }

    // In the parent: runs the test in a child with that environment and
    // answers the child's result. In the child: an empty result with
    // exitCode -1, and the test goes on with its checks.
    testing_child::ChildResult RunChild(const std::map<std::string, std::string>& extra = {},
                                        const std::vector<std::string>& arguments = {}) const
    {
        if (testing_child::InChild())
            return testing_child::ChildResult();
        std::map<std::string, std::pair<bool, std::string>> saved;
        for (const auto& [name, value] : ChildEnvironment(extra))
        {
            const char* old = std::getenv(name.c_str());
            saved[name] = {old != nullptr, old != nullptr ? old : ""};
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        testing_child::ChildResult result = testing_child::RunCurrentTestInChild(arguments);
        for (const auto& [name, old] : saved)
        {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        return result;
    }

    // RunChild that expects the child to pass; true in the parent.
    bool DelegateToChild(const std::map<std::string, std::string>& extra = {}) const
    {
        if (testing_child::InChild())
            return false;
        const testing_child::ChildResult child = RunChild(extra);
        EXPECT_EQ(child.exitCode, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return true;
    }

    std::string m_Root;
};
