// One running instance per product: the named lock a starting program takes,
// and the message with which a second instance asks the first one to come to
// the front.
//
// The lock is an advisory lock on a file under the user's configuration
// folder (kiln/locks/<name>.lock); the system drops it when the holder ends,
// also after a crash. Messages travel over a local datagram socket in the
// abstract namespace named after the user and the message name, so only the
// same user's instances see each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
public:
    // Takes the lock `name`; already_existed() tells whether another holder
    // (another process, or another lock object of this one) has it.
    explicit InstanceLock(std::string_view name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool already_existed() const { return m_already_existed; }
    bool held() const { return m_fd >= 0 && !m_already_existed; }

private:
    int m_fd = -1;
    bool m_already_existed = false;
};

// A message id for a name, the same for the same name within the process,
// from 0xC000 upwards; 0 for an empty name.
std::uint32_t RegisterWindowMessageA(std::string_view name);

// Receives the messages sent under one name while the object lives.
class InstanceMessageListener {
public:
    explicit InstanceMessageListener(std::string_view name);
    ~InstanceMessageListener();
    InstanceMessageListener(const InstanceMessageListener&) = delete;
    InstanceMessageListener& operator=(const InstanceMessageListener&) = delete;

    bool listening() const { return m_fd >= 0; }
    // Takes one waiting message without blocking; false when none waits.
    bool poll(std::uint32_t& wparam, std::uint32_t& lparam);

private:
    int m_fd = -1;
};

// Sends one message to the listener of `name`; false when nobody listens.
bool post_instance_message(std::string_view name, std::uint32_t wparam, std::uint32_t lparam);

// A file-name-safe form of a name: anything but letters, digits, '-', '_'
// and '.' becomes '_', and a name made only of dots is prefixed with '_'.
std::string safe_instance_name(std::string_view name);

}  // namespace platform
