#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace qv
{
// Holds JUCE's message thread between two of its messages, from another thread, while engaged.
// Some hosts (LV2 on Linux) destroy the plug-in on a thread of their own while JUCE's message
// thread keeps running timers, among them the parameter tree's, which must not fire into a tree
// being torn down. When the message thread does not dispatch within the timeout (a host that
// blocks it), this gives up rather than hang.
class MessageThreadPause
{
public:
    MessageThreadPause() = default;
    ~MessageThreadPause() { release(); }

    // Does nothing (and returns false) on the message thread itself or when there is none.
    bool engage (int timeoutMs = 1000);
    void release();

    bool isEngaged() const noexcept { return lock != nullptr; }

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadPause)
};
} // namespace qv
