/*
 * Records the deferred commands applied over one frame and serves them as JSON. start installs a
 * command observer whose three static callbacks fill recording_ sync by sync. frameEnded, run at
 * every frame end, keeps a recording once the frame counter has passed its start frame, moving it
 * into kept_, and drops kept captures older than kKeptFor. json looks a kept capture up by its
 * frame. The observer is installed only while recording_ holds a value, and frameEnded and stop
 * (which the destructor calls) remove it.
 */
#include "command_capture.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "id_text.h"
#include "json_writer.h"

namespace ecs::rest {

// A second call while a recording runs changes nothing and returns the same frame, so clients
// asking during one frame share a capture. Example: started while frame_count_total is 41, it goes
// on until frameEnded first sees 42 or more.
std::int64_t CommandCapture::start() {
    if (!recording_) {
        recording_ = Capture{ecs_get_world_info(world_)->frame_count_total, {}, {}};
        recorded_ = 0;
        // The observer's context is this object, so the observer must be cleared before it is
        // destroyed, which the destructor does through stop.
        const flecs_command_observer_t observer{onSyncBegin, onCommand, onSyncEnd, this};
        flecs_set_command_observer(world_, &observer);
    }
    return recording_->frame;
}

void CommandCapture::frameEnded() {
    // Every frame passes here: without captures it must not even read the clock.
    if (!recording_ && kept_.empty()) return;
    const Clock::time_point now = now_();
    dropExpired(now);
    // Expiry runs before this check, so old captures are dropped even while nothing records.
    if (!recording_ || ecs_get_world_info(world_)->frame_count_total <= recording_->frame) return;
    // The observer is removed before the recording is moved out, so no callback reaches recording_
    // after the reset.
    flecs_set_command_observer(world_, nullptr);
    recording_->made = now;
    // A capture asked for again replaces the older one of the same frame.
    std::erase_if(kept_, [&](const Capture &kept) { return kept.frame == recording_->frame; });
    // At most kMaxCaptures are kept, the oldest dropped first; the erase above runs first, so a
    // replaced capture does not count.
    if (kept_.size() >= kMaxCaptures) kept_.pop_front();
    kept_.push_back(std::move(*recording_));
    recording_.reset();
}

void CommandCapture::stop() {
    if (recording_) flecs_set_command_observer(world_, nullptr);
    recording_.reset();
}

void CommandCapture::dropExpired(Clock::time_point now) {
    while (!kept_.empty() && now - kept_.front().made > kKeptFor) kept_.pop_front();
}

void CommandCapture::onSyncBegin(void *ctx) {
    auto *self = static_cast<CommandCapture *>(ctx);
    // onCommand and onSyncEnd write to syncs.back(), so they depend on sync_begin arriving before
    // any command of a flush.
    self->recording_->syncs.push_back(Sync{{}, 0.0});
    self->syncStart_ = Clock::now();
}

void CommandCapture::onCommand(const ecs_world_t *world, const flecs_command_t *command, void *ctx) {
    auto *self = static_cast<CommandCapture *>(ctx);
    // recorded_ is reset only in start, so the limit spans the whole recording; past it, commands
    // are dropped but syncs are still added and timed.
    if (self->recorded_ >= kMaxCommands) return;
    ++self->recorded_;
    // Names are taken now: the command may delete or rename what it names.
    const bool alive = ecs_is_alive(world, command->entity);
    self->recording_->syncs.back().commands.push_back(
        Command{command->kind, command->id != 0 ? idText(world, command->id) : std::string(),
                alive ? entityPath(world, command->entity) : "#" + std::to_string(entityIndex(command->entity)),
                command->entity, alive});
}

void CommandCapture::onSyncEnd(void *ctx) {
    auto *self = static_cast<CommandCapture *>(ctx);
    // Timed with Clock::now rather than now_, since this is a real duration and not an expiry
    // time.
    self->recording_->syncs.back().seconds = std::chrono::duration<double>(Clock::now() - self->syncStart_).count();
}

std::optional<std::string> CommandCapture::json(std::int64_t frame) {
    // Expiry is checked here too, so an expired capture is not served even if frameEnded has not
    // run since.
    dropExpired(now_());
    const auto found = std::ranges::find(kept_, frame, &Capture::frame);
    if (found == kept_.end()) return std::nullopt;
    JsonWriter json;
    json.beginObject().key("syncs").beginArray();
    for (const Sync &sync : found->syncs) {
        // Each command names the position of the next one on the same entity, 0 when
        // there is none, as the queue links them.
        std::vector<std::size_t> next(sync.commands.size(), 0);
        std::unordered_map<ecs_entity_t, std::size_t> later;
        // Walks backwards, keeping for each entity the nearest later index. Example: entities
        // A,B,A,A give next = [2,0,3,0]; a next is always above its own index, so 0 never names a
        // real successor.
        for (std::size_t i = sync.commands.size(); i-- > 0;) {
            const auto [it, fresh] = later.try_emplace(sync.commands[i].entityId, i);
            if (!fresh) {
                next[i] = it->second;
                it->second = i;
            }
        }
        json.beginObject().key("commands").beginArray();
        for (std::size_t i = 0; i < sync.commands.size(); ++i) {
            const Command &command = sync.commands[i];
            json.beginObject().key("kind").string(command.kind);
            if (!command.id.empty()) json.key("id").string(command.id);
            json.key("entity").string(command.entity);
            // Written as the strings "true"/"false", not JSON booleans.
            json.key("is_alive").string(command.alive ? "true" : "false");
            json.key("next_for_entity").number(static_cast<std::uint64_t>(next[i]));
            json.endObject();
        }
        json.endArray();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.9g", sync.seconds);
        // %.9g gives a valid JSON number, so it is written raw.
        json.key("duration").raw(seconds);
        json.endObject();
    }
    json.endArray().endObject();
    return json.take();
}

} // namespace ecs::rest
