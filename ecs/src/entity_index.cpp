// Sparse/dense entity index with generations.
#include "private.h"

namespace ecs_impl {

// Slot 0 of dense_ is a placeholder, so a record whose dense is 0 has never been placed. Live ids
// fill dense_[1..alive_count_], and dead ids come after them.
EntityIndex::EntityIndex() { dense_.push_back(0); }

// Records live in pages that are allocated on first touch and zeroed, so a record that has never
// been placed reads dense 0, table null and flags 0. The high bits of the index pick the page and
// the masked low bits pick the slot, which requires PageSize to be 1 << PageBits.
ecs_record_t *EntityIndex::ensure(uint32_t index) {
    uint32_t page = index >> PageBits;
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) {
        pages_[page] = std::make_unique<ecs_record_t[]>(PageSize);
        std::memset(pages_[page].get(), 0, sizeof(ecs_record_t) * PageSize);
    }
    return &pages_[page][index & (PageSize - 1)];
}

// Returns the full id, generation included, stored for a live index. It returns 0 when the index
// has no record, was never placed (dense 0) or is dead (dense beyond alive_count_).
ecs_entity_t EntityIndex::current(uint32_t index) const {
    ecs_record_t *r = get_any(index);
    if (!r || r->dense <= 0 || r->dense > alive_count_) return 0;
    return dense_[(size_t)r->dense];
}

ecs_entity_t EntityIndex::create() {
    // Dead ids sit right after the alive part. If one exists, growing alive_count_ by one revives
    // the first dead slot together with the id stored there.
    if ((size_t)alive_count_ + 1 < dense_.size()) {
        // Recycle the first dead id; its generation was bumped when it died.
        alive_count_++;
        ecs_entity_t id = dense_[(size_t)alive_count_];
        ecs_record_t *r = ensure((uint32_t)id);
        r->table = nullptr;
        r->row = 0;
        r->flags = 0;
        return id;
    }
    // Otherwise take fresh indices, skipping any that create_at already placed at or above
    // max_index_.
    uint32_t index = ++max_index_;
    while (get_any(index) && get_any(index)->dense) index = ++max_index_;
    return create_at(index);
}

// A requested id that is already alive returns the stored id, whose generation may differ from the
// one asked for. Indices below FLECS_HI_COMPONENT_ID never raise max_index_, so create() does not
// skip past them.
ecs_entity_t EntityIndex::create_at(ecs_entity_t id) {
    id &= ~ECS_ID_FLAGS_MASK;
    uint32_t index = (uint32_t)id;
    ecs_record_t *r = ensure(index);
    if (index > max_index_ && index >= FLECS_HI_COMPONENT_ID) max_index_ = index;
    if (r->dense > 0 && r->dense <= alive_count_) return dense_[(size_t)r->dense];
    if (r->dense == 0) {
        dense_.push_back(id);
        r->dense = (int32_t)dense_.size() - 1;
    } else {
        // A dead slot is overwritten, so the entity takes the generation from the requested id.
        dense_[(size_t)r->dense] = id;
    }
    // Swap into the alive part.
    int32_t target = alive_count_ + 1;
    // Example: with alive_count_ 3 and r->dense 5, dense_[4] and dense_[5] trade places, both
    // records are updated and alive_count_ becomes 4.
    if (r->dense != target) {
        ecs_entity_t other = dense_[(size_t)target];
        ecs_record_t *other_r = ensure((uint32_t)other);
        dense_[(size_t)target] = id;
        dense_[(size_t)r->dense] = other;
        other_r->dense = r->dense;
        r->dense = target;
    }
    alive_count_ = target;
    r->table = nullptr;
    r->row = 0;
    r->flags = 0;
    return id;
}

// Does nothing when get() returns no record for the handle.
void EntityIndex::remove(ecs_entity_t entity) {
    ecs_record_t *r = get(entity);
    if (!r) return;
    int32_t last = alive_count_;
    ecs_entity_t last_id = dense_[(size_t)last];
    // The generation lives in bits 32 and up and wraps at 16 bits, so 0xFFFF becomes 0.
    uint64_t generation = (ECS_GENERATION(entity) + 1) & 0xFFFF;
    ecs_entity_t dead = ((uint64_t)generation << 32) | (uint32_t)entity;
    // Swapping the entity into the last alive slot lets the decrement below turn it into the first
    // dead slot, which is the one create() reuses next.
    if (r->dense != last) {
        ecs_record_t *last_r = ensure((uint32_t)last_id);
        dense_[(size_t)r->dense] = last_id;
        last_r->dense = r->dense;
        r->dense = last;
    }
    dense_[(size_t)last] = dead;
    alive_count_--;
    r->table = nullptr;
    r->row = 0;
    r->flags = 0;
}

} // namespace ecs_impl
