// A component that counts the lifecycle hooks the world calls on it and checks that
// no destroyed or moved-from value is used except to be destroyed or assigned.
#pragma once
#include <flecs.h>

#include <cstdint>

struct Probe {
    static constexpr uint32_t Alive = 0xA11CE, MovedFrom = 0x30FED, Destroyed = 0xDEAD;
    static inline int live = 0;
    static inline int errors = 0;

    int value = 0;
    uint32_t state = Alive;

    Probe() { live++; }
    explicit Probe(int v) : value(v) { live++; }
    Probe(const Probe &o) : value(o.value) {
        check_source(o);
        live++;
    }
    Probe(Probe &&o) noexcept : value(o.value) {
        check_source(o);
        o.state = MovedFrom;
        live++;
    }
    Probe &operator=(const Probe &o) {
        check_target();
        check_source(o);
        value = o.value;
        state = Alive;
        return *this;
    }
    Probe &operator=(Probe &&o) noexcept {
        check_target();
        check_source(o);
        value = o.value;
        state = Alive;
        o.state = MovedFrom;
        return *this;
    }
    ~Probe() {
        if (state != Alive && state != MovedFrom) errors++;
        state = Destroyed;
        live--;
    }

private:
    static void check_source(const Probe &o) {
        if (o.state != Alive) errors++;
    }
    void check_target() const {
        if (state != Alive && state != MovedFrom) errors++;
    }
};

// Counts of each hook kind, in values (a hook called on an array of n counts n).
struct HookCounts {
    int ctor = 0, dtor = 0, copy = 0, move = 0, copy_ctor = 0, move_ctor = 0, ctor_move_dtor = 0, move_dtor = 0;
    bool operator==(const HookCounts &) const = default;
};

namespace probe {

inline HookCounts counts;
inline ecs_type_hooks_t original;

// Registers Probe in `world` and wraps its hooks with counters.
inline ecs_entity_t install(flecs::world &world) {
    ecs_entity_t id = world.component<Probe>();
    original = *ecs_get_hooks_id(world, id);
    ecs_type_hooks_t h = original;
    h.ctor = [](void *p, int32_t n, const ecs_type_info_t *ti) { counts.ctor += n; original.ctor(p, n, ti); };
    h.dtor = [](void *p, int32_t n, const ecs_type_info_t *ti) { counts.dtor += n; original.dtor(p, n, ti); };
    h.copy = [](void *d, const void *s, int32_t n, const ecs_type_info_t *ti) { counts.copy += n; original.copy(d, s, n, ti); };
    h.copy_ctor = [](void *d, const void *s, int32_t n, const ecs_type_info_t *ti) {
        counts.copy_ctor += n;
        original.copy_ctor(d, s, n, ti);
    };
    h.move = [](void *d, void *s, int32_t n, const ecs_type_info_t *ti) { counts.move += n; original.move(d, s, n, ti); };
    h.move_ctor = [](void *d, void *s, int32_t n, const ecs_type_info_t *ti) {
        counts.move_ctor += n;
        original.move_ctor(d, s, n, ti);
    };
    h.ctor_move_dtor = [](void *d, void *s, int32_t n, const ecs_type_info_t *ti) {
        counts.ctor_move_dtor += n;
        original.ctor_move_dtor(d, s, n, ti);
    };
    h.move_dtor = [](void *d, void *s, int32_t n, const ecs_type_info_t *ti) {
        counts.move_dtor += n;
        original.move_dtor(d, s, n, ti);
    };
    ecs_set_hooks_id(world, id, &h);
    counts = HookCounts{};
    return id;
}

} // namespace probe
