// Input events as controls receive them. Each window message of a step
// becomes one or two of these; they live only while one message is
// delivered. Controls tell them apart by their class (dynamic_cast).
//
// events::Event is the root and carries the consumer: the first control that
// reported the event taken. Every concrete event also derives from
// BasicEvent, which holds the Input record (cursor position and key states)
// it was made from.
#pragma once

#include <array>
#include <cstdint>

#include "tovik/geometry.h"

namespace tovik::kiln {

class Control;

// The last cursor position (logical coordinates) and the up/down state of
// every virtual key.
class Input {
public:
    const math::Point2<int>& position() const { return m_position; }
    void set_position(const math::Point2<int>& position) { m_position = position; }
    bool key_down(std::uint32_t key) const { return key < m_keys.size() && m_keys[key]; }
    void set_key(std::uint32_t key, bool down) {
        if (key < m_keys.size()) m_keys[key] = down;
    }

private:
    math::Point2<int> m_position{0, 0};
    std::array<bool, 256> m_keys{};
};

namespace events {

class Event {
public:
    virtual ~Event() = default;
    Control* consumer() const { return m_consumer; }
    void set_consumer(Control* control) { m_consumer = control; }

private:
    Control* m_consumer = nullptr;
};

class CursorEvent : public Event {};
class KeyboardEvent : public Event {};

}  // namespace events

class BasicEvent {
public:
    explicit BasicEvent(const Input& input) : m_input(input) {}
    virtual ~BasicEvent() = default;
    const Input& input() const { return m_input; }

private:
    const Input& m_input;
};

// Button, wheel and movement events: the position is the last cursor
// position.
class CursorEvent : public events::CursorEvent, public BasicEvent {
public:
    using BasicEvent::BasicEvent;
    const math::Point2<int>& position() const { return input().position(); }
};

class SelectPressEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
class SelectReleaseEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
class MiddlePressEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
class MiddleReleaseEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
class ContextPressEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
class ContextReleaseEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
// The second press of a double click (after its SelectPressEvent).
class OpenEvent_ : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};
class ContextOpenEvent : public CursorEvent {
public:
    using CursorEvent::CursorEvent;
};

class WheelEvent : public CursorEvent {
public:
    WheelEvent(const Input& input, std::int32_t delta) : CursorEvent(input), m_delta(delta) {}
    // Signed; one notch is 120.
    std::int32_t delta() const { return m_delta; }

private:
    std::int32_t m_delta;
};

class PositionEvent : public CursorEvent {
public:
    PositionEvent(const Input& input, const math::Point2<int>& delta) : CursorEvent(input), m_delta(delta) {}
    // The cursor's movement since the previous position.
    const math::Point2<int>& delta() const { return m_delta; }

private:
    math::Point2<int> m_delta;
};

class KeyboardEvent : public events::KeyboardEvent, public BasicEvent {
public:
    using BasicEvent::BasicEvent;
};

class KeyEvent : public KeyboardEvent {
public:
    KeyEvent(const Input& input, std::uint32_t key, std::uint32_t repeat)
        : KeyboardEvent(input), m_key(key), m_repeat(repeat) {}
    // The virtual-key code.
    std::uint32_t key() const { return m_key; }
    // 1 when the key was already down.
    std::uint32_t repeat() const { return m_repeat; }

private:
    std::uint32_t m_key;
    std::uint32_t m_repeat;
};

class KeyPressEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
};
class KeyReleaseEvent : public KeyEvent {
public:
    KeyReleaseEvent(const Input& input, std::uint32_t key) : KeyEvent(input, key, 0) {}
};

class CharEvent : public KeyboardEvent {
public:
    CharEvent(const Input& input, char character, std::uint8_t repeat)
        : KeyboardEvent(input), m_character(character), m_repeat(repeat) {}
    // One Windows-1251 byte.
    char character() const { return m_character; }
    std::uint8_t repeat() const { return m_repeat; }

private:
    char m_character;
    std::uint8_t m_repeat;
};

}  // namespace tovik::kiln
