#pragma once
// Sets (or unsets) an environment variable for the life of the object, then restores it.

#include <cstdlib>
#include <optional>
#include <string>

class TScopedEnv
{
public:
    /// value null: the variable is unset.
    TScopedEnv(const char *aName, const char *value) : name(aName)
    {
        if (const char *old = std::getenv(aName))
            saved = old;
        if (value)
            setenv(aName, value, 1);
        else
            unsetenv(aName);
    }
    ~TScopedEnv()
    {
        if (saved)
            setenv(name.c_str(), saved->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    std::string name;
    std::optional<std::string> saved;
};
