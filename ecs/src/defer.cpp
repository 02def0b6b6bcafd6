// Deferred mode: changes made while systems run are queued and applied in order when
// the outermost defer ends.
#include "private.h"

#include <cstddef>
#include <new>

namespace ecs_impl {

Arena::~Arena() {
    // Chunks are freed with the same alignment they were allocated with.
    for (Chunk &c : chunks_) ::operator delete(c.data, std::align_val_t(alignof(std::max_align_t)));
}

// Bump allocation: the offset in the current chunk is rounded up to `align`. Example: with used =
// 10 and align 16 the offset is 16, and a 24-byte request ends at 40. A chunk with too little room
// is passed over until reset. The alignment is never below max_align_t.
void *Arena::alloc(size_t size, size_t align) {
    if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
    while (current_ < chunks_.size()) {
        Chunk &c = chunks_[current_];
        size_t offset = (c.used + align - 1) & ~(align - 1);
        if (offset + size <= c.size) {
            c.used = offset + size;
            return c.data + offset;
        }
        current_++;
    }
    // A new chunk holds at least 16384 bytes, or size + align for a larger request, so the
    // recursive call below always fits in it.
    size_t chunk_size = size + align > 16384 ? size + align : 16384;
    Chunk c{static_cast<uint8_t *>(::operator new(chunk_size, std::align_val_t(alignof(std::max_align_t)))),
            chunk_size, 0};
    chunks_.push_back(c);
    current_ = chunks_.size() - 1;
    return alloc(size, align);
}

// Keeps every chunk for reuse; memory goes back only in the destructor.
void Arena::reset() {
    for (Chunk &c : chunks_) c.used = 0;
    current_ = 0;
}

void defer_op(ecs_world_t *world, CmdKind kind, ecs_entity_t entity, ecs_id_t id) {
    // Removals and clears are counted so that defer_keeps can answer at once when none are queued.
    if (kind == CmdKind::Remove || kind == CmdKind::Clear) world->queued_removals++;
    world->cmds.push_back(Cmd{kind, entity, id, nullptr, nullptr, nullptr});
}

// Tells whether a component the entity owns now will still be there after the queue is applied.
// The answer is false when a Clear of the entity, or a Remove with a matching id, is queued for
// it.
bool defer_keeps(const ecs_world_t *world, ecs_entity_t entity, ecs_id_t id) {
    if (world->queued_removals == 0) return true;
    for (const Cmd &cmd : world->cmds) {
        if (cmd.entity != entity) continue;
        if (cmd.kind == CmdKind::Clear) return false;
        if (cmd.kind == CmdKind::Remove && id_matches(cmd.id, id)) return false;
    }
    return true;
}

// Reserves room for one value in the arena and queues a command pointing at it. The value lives
// until a flush or discard resets the arena.
void *defer_value(ecs_world_t *world, CmdKind kind, ecs_entity_t entity, ecs_id_t id,
                  const ecs_type_info_t *ti) {
    const ecs_type_info_t *type = ti ? ti : id_type_info(world, id);
    void *value = world->arena.alloc((size_t)type->size, (size_t)(type->alignment > 0 ? type->alignment : 1));
    // Set commands fill in the value themselves (copy or move construction) and then
    // record their type info; ensure starts from a default value.
    if (ti) value_ctor(ti, value, 1);
    world->cmds.push_back(Cmd{kind, entity, id, value, ti, nullptr});
    return value;
}

void defer_string(ecs_world_t *world, CmdKind kind, ecs_entity_t entity, const char *str) {
    // The string is duplicated, so the caller's buffer may go away before the flush; release frees
    // the copy.
    world->cmds.push_back(Cmd{kind, entity, 0, nullptr, nullptr, ecs_os_strdup(str)});
}

// Applies a queued Set or Ensure. The entity must still be alive and the id valid. The value is
// then moved into the component, which is added when missing, and only Set triggers on_set.
static void apply_value(ecs_world_t *world, Cmd &cmd) {
    if (!world->entities.get(cmd.entity) || !ecs_id_is_valid(world, cmd.id)) return;
    const ecs_type_info_t *current = id_type_info(world, cmd.id);
    // The component may have changed since the value was queued; only a value of the
    // same type can be moved in.
    if (!current || current->size != cmd.ti->size || current->component != cmd.ti->component) return;
    void *dst = ensure_now(world, cmd.entity, cmd.id);
    if (!dst) return;
    value_move(current, dst, cmd.value);
    if (cmd.kind == CmdKind::Set) modified_now(world, cmd.entity, cmd.id);
}

static void release(Cmd &cmd) {
    // Only a value with recorded type info was constructed, so only such a value is destroyed. The
    // string is freed in every case.
    if (cmd.value && cmd.ti) value_dtor(cmd.ti, cmd.value, 1);
    cmd.value = nullptr;
    ecs_os_free(cmd.str);
    cmd.str = nullptr;
}

// SetName and SetSymbol are reported as a Set of the (Identifier, Name) or (Identifier, Symbol)
// pair, so observers see them as ordinary sets.
static void report(const ecs_world_t *world, const flecs_command_observer_t &observer, const Cmd &cmd) {
    flecs_command_t reported{"", cmd.entity, cmd.id};
    switch (cmd.kind) {
    case CmdKind::Add: reported.kind = "Add"; break;
    case CmdKind::Remove: reported.kind = "Remove"; break;
    case CmdKind::Delete: reported.kind = "Delete"; break;
    case CmdKind::Clear: reported.kind = "Clear"; break;
    case CmdKind::Set: reported.kind = "Set"; break;
    case CmdKind::Ensure: reported.kind = "Ensure"; break;
    case CmdKind::Modified: reported.kind = "Modified"; break;
    case CmdKind::SetName:
        reported.kind = "Set";
        reported.id = ecs_pair(ecs_id(EcsIdentifier), EcsName);
        break;
    case CmdKind::SetSymbol:
        reported.kind = "Set";
        reported.id = ecs_pair(ecs_id(EcsIdentifier), EcsSymbol);
        break;
    }
    observer.command(world, &reported, observer.ctx);
}

void defer_flush(ecs_world_t *world) {
    // A copy: the observer may be changed by what the commands trigger.
    const flecs_command_observer_t observer = world->command_observer;
    if (observer.command && observer.sync_begin) observer.sync_begin(observer.ctx);
    // Commands queued by hooks during the flush are appended and applied in turn.
    for (size_t i = 0; i < world->cmds.size(); i++) {
        // A copy, because hooks that queue commands may reallocate the vector. release below goes
        // back to the element itself by index.
        Cmd cmd = world->cmds[i];
        if (observer.command) report(world, observer, cmd);
        switch (cmd.kind) {
        case CmdKind::Add: add_id_now(world, cmd.entity, cmd.id); break;
        case CmdKind::Remove: remove_id_now(world, cmd.entity, cmd.id); break;
        case CmdKind::Delete: delete_now(world, cmd.entity); break;
        case CmdKind::Clear: clear_now(world, cmd.entity); break;
        case CmdKind::Set:
        case CmdKind::Ensure: apply_value(world, cmd); break;
        case CmdKind::Modified: modified_now(world, cmd.entity, cmd.id); break;
        case CmdKind::SetName: set_identifier_now(world, cmd.entity, EcsName, cmd.str); break;
        case CmdKind::SetSymbol: set_identifier_now(world, cmd.entity, EcsSymbol, cmd.str); break;
        }
        release(world->cmds[i]);
    }
    // The arena is reset only after the last command has used its values.
    world->cmds.clear();
    world->queued_removals = 0;
    world->arena.reset();
    tableless_forget_all(world);
    if (observer.command && observer.sync_end) observer.sync_end(observer.ctx);
}

// Drops everything queued without applying it. Values are destroyed and strings freed, as after a
// flush.
void defer_discard(ecs_world_t *world) {
    for (Cmd &cmd : world->cmds) release(cmd);
    world->cmds.clear();
    world->queued_removals = 0;
    world->arena.reset();
    tableless_forget_all(world);
}

} // namespace ecs_impl

using namespace ecs_impl;

// Returns true only for the outermost begin.
bool ecs_defer_begin(ecs_world_t *world) { return world->defer_depth++ == 0; }

// Returns true only when the outermost defer ends. Nested ends, and an end without a begin, return
// false.
bool ecs_defer_end(ecs_world_t *world) {
    if (world->defer_depth <= 0) return false;
    if (--world->defer_depth > 0) return false;
    if (world->flushing) return true; // the running flush picks up what was queued
    world->flushing = true;
    if (!world->cmds.empty()) defer_flush(world);
    // A new entity created while deferred that received nothing joins the root table.
    for (ecs_entity_t e : world->tableless) {
        ecs_record_t *r = world->entities.get(e);
        if (r && !r->table) {
            r->row = table_append(world, world->root, e);
            r->table = world->root;
        }
    }
    world->tableless.clear();
    world->flushing = false;
    return true;
}

bool ecs_is_deferred(const ecs_world_t *world) { return world->defer_depth > 0; }

// A null observer clears every callback.
void flecs_set_command_observer(ecs_world_t *world, const flecs_command_observer_t *observer) {
    world->command_observer = observer ? *observer : flecs_command_observer_t{};
}
