// The objects of a hidden-object level as the rules see them. `Obj` knows
// only the game it belongs to; `MaterialObj` is everything that stands
// somewhere in the scene: the name of its description, a position, a hit
// shape from the play field, an optional owner (a dynamic object on which it
// sits and whose state decides where it stands), a light-source switch and
// the placement that put it into the level.
//
// The objects talk back to the screen side only by posting game actions
// through their game.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <vector>

#include "logic/obj_placement.h"
#include "logic/position.h"
#include "tovik/factory.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

class DynamicObj;
class Game;
class ObjData;
class Shape;

class Obj : public io::Object {
public:
    Obj() = default;
    Obj(const Obj&) = default;
    Obj& operator=(const Obj&) = default;
    ~Obj() override = default;

    // Version byte 0.
    void write(io::OStream& out) const override;
    // Clears the game, then reads the version byte.
    void read(io::IStream& in) override;

    // The object's own reaction to a click; true when it used the click.
    virtual bool on_click() { return false; }
    // One game step of dt seconds.
    virtual void on_update(float) {}
    // Set-up once the object has its game.
    virtual void init() {}
    // The object is about to leave the level.
    virtual void on_detach() {}
    // The object was read back from a saved level and has its game.
    virtual void on_loaded() {}

    // Sets the game, then runs init.
    void attach_and_init(Game& game);
    // Sets the game, then runs on_loaded (a restore, before attach_and_init).
    void attach_loaded(Game& game);
    // Runs on_detach, then clears the game.
    void detach();

    // Null while detached.
    Game* game() const { return m_game; }

private:
    Game* m_game = nullptr;
};

class MaterialObj : public Obj {
public:
    MaterialObj() = default;
    MaterialObj(const MaterialObj&) = default;
    MaterialObj& operator=(const MaterialObj&) = default;

    void write(io::OStream& out) const override;
    // Reads the fields; the shape stays as it was. An owner whose number of
    // states differs from the number of owner positions fails the stream.
    void read(io::IStream& in) override;

    // The light-source switch of the current presentation.
    bool on_click() override;
    // Follows the owner's state and asks for the light-source cursor.
    void on_update(float dt) override;
    // Takes the hit shape from the game.
    void init() override;

    // The presentation the object shows now.
    virtual std::string presentation_curr_name() const = 0;
    // Every position at which the object can ever be drawn.
    virtual std::vector<Position> positions() const;

    // The object's description; raises a runtime error naming it when the
    // game's objects data lacks it.
    const ObjData& data() const;
    boost::shared_ptr<ObjData> data_ptr() const;

    const std::string& name() const { return m_name; }
    const std::string& shadow_name() const { return m_shadow_name; }
    const PointF& shadow_offset() const { return m_shadow_offset; }
    const Position& position() const { return m_position; }
    bool light_on() const { return m_light_on; }
    const boost::weak_ptr<DynamicObj>& owner() const { return m_owner; }
    const std::vector<Position>& owner_positions() const { return m_owner_positions; }
    const boost::shared_ptr<Shape>& shape() const { return m_shape; }
    const ObjPlacement& placement() const { return m_placement; }

    // The box of the hit shape with the window origin and plane offset taken
    // out (left, top, right, bottom); the empty box without a shape or when
    // the position names no window or plane of the game.
    struct Box {
        float left = 0;
        float top = 0;
        float right = 0;
        float bottom = 0;
        friend bool operator==(const Box&, const Box&) = default;
    };
    Box rect() const;

    void set_name(std::string name) { m_name = std::move(name); }
    void set_shadow(std::string shadow_name, const PointF& shadow_offset) {
        m_shadow_name = std::move(shadow_name);
        m_shadow_offset = shadow_offset;
    }
    void set_position(const Position& position) { m_position = position; }
    void set_light_on(bool on) { m_light_on = on; }
    void set_owner(boost::weak_ptr<DynamicObj> owner, std::vector<Position> positions) {
        m_owner = std::move(owner);
        m_owner_positions = std::move(positions);
    }
    void set_placement(const ObjPlacement& placement) { m_placement = placement; }

protected:
    // Whether the first live object of `objs` is `obj`.
    static bool is_first_under_cursor(const std::vector<boost::weak_ptr<MaterialObj>>& objs, const MaterialObj* obj);
    // Whether this object is the first live one under the game's cursor.
    bool is_first_under_cursor() const;
    // Resets the hit shape, when there is one.
    void reset_shape();

    Position m_position;

private:
    std::string m_name;
    std::string m_shadow_name;
    PointF m_shadow_offset;
    bool m_light_on = false;
    boost::weak_ptr<DynamicObj> m_owner;
    std::vector<Position> m_owner_positions;
    boost::shared_ptr<Shape> m_shape;
    ObjPlacement m_placement;
};

using ObjPtr = boost::shared_ptr<Obj>;
using MaterialObjWeak = boost::weak_ptr<MaterialObj>;

}  // namespace tovik::game::logic
