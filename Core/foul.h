// How a foul is punished, chosen for the whole game by the common skin's
// "menu/game/fouls": "type" is "empty", "ghosts", "score" or "cursor_hide";
// for the hidden cursor "value" is the time in seconds one foul hides it.
// The session holds one Foul and reloads it whenever a profile becomes
// current; the play field reads it when it reacts to a foul.
#pragma once

#include <cstdint>
#include <memory>

namespace tovik::game::core {

inline constexpr const char* fouls_skin_path = "menu/game/fouls";

struct FoulParamsBase {
    virtual ~FoulParamsBase() = default;
    // Reads the parameters from the common skin.
    virtual void load() = 0;
};

struct FoulCursorHideParams : FoulParamsBase {
    // "value" of "menu/game/fouls".
    void load() override;

    float hide_seconds = 0.0f;
};

class Foul {
public:
    // Reads the type (an unknown text is logged and gives 0); a cursor_hide
    // type gets new parameters in place of the earlier ones; parameters,
    // when there are any, are then loaded.
    void reload();

    std::int32_t type() const { return m_type; }
    // Null unless a cursor_hide setting was loaded.
    FoulParamsBase* foul_params() const { return m_params.get(); }

private:
    std::int32_t m_type = 0;
    std::unique_ptr<FoulParamsBase> m_params;
};

}  // namespace tovik::game::core
