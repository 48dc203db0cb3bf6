#pragma once
#include <functional>
#include <memory>

class SharedRegistry;

// One thread that talks to the shared registry, so the window's thread never waits on the
// network: jobs run there one after the other with the one connection. Going away never
// waits either: the jobs not begun are dropped, and one still running (a server that does
// not answer) is interrupted and ends on its own thread, which then frees the connection.
class RegistryWorker
{
public:
    using Job = std::function<void(SharedRegistry &registry)>;

    explicit RegistryWorker(std::unique_ptr<SharedRegistry> registry);
    ~RegistryWorker();
    RegistryWorker(const RegistryWorker &) = delete;
    RegistryWorker &operator=(const RegistryWorker &) = delete;

    void post(Job job);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
