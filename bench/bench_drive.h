// A clean machine with a fresh temporary directory as drive C:, removed with
// it: the ground most benchmarks stand on.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "dos/drives.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "shell/all_state.h"

struct BenchDrive
{
    ScriptedBackend host;
    std::string directory;

    BenchDrive()
    {
        char pattern[] = "/tmp/qbk-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        directory = pattern;
        InstallBackend(host);
        ResetAllState();
        MapDrive('C', directory.c_str());
    }

    ~BenchDrive()
    {
        ResetAllState();
        std::filesystem::remove_all(directory);
    }
};
