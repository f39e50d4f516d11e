#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/command_registry.hpp"
#include "core/fs_scope.hpp"
#include "core/page_json.hpp"
#include "core/plugin.hpp"
#include "core/resource_table.hpp"
#include "core/testing/fs_test_support.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/worker_pool.hpp"

namespace folioray::testkit {

// A plugin's commands as the page calls them: a real worker pool, registry
// and recording sink, with the file scope one folder of a fresh temporary
// directory. A test fixture derives from it and registers its plugin in its
// constructor (`plugin = registerFsPlugin(host, scope)`).
class PluginTest : public ::testing::Test {
protected:
    // `scopeFolder` is made inside the temporary directory; empty, the scope
    // is the directory itself.
    explicit PluginTest(const std::string& scopeFolder = "vault")
        : scopeRoot(scopeFolder.empty() ? dir.path() : dir / scopeFolder), scope({scopeRoot}) {
        std::filesystem::create_directories(scopeRoot);
    }

    CommandResult call(const std::string& name, PageJson args) { return callAndWait(registry, name, std::move(args)); }

    // A path inside the scope, as the page names it (no trailing slash for the scope itself).
    std::string vault(const std::string& rel = "") const { return rel.empty() ? scopeRoot.string() : (scopeRoot / rel).string(); }

    // Destroyed from the bottom up: the plugin first, while the pool still
    // runs its work.
    testing_support::TempDir dir;
    std::filesystem::path scopeRoot;
    FsScope scope;
    WorkerPool pool;
    ResourceTable resources;
    CommandRegistry registry;
    RecordingEventSink events;
    PluginHost host{registry, events, resources, pool};
    std::unique_ptr<Plugin> plugin;
};

}  // namespace folioray::testkit
