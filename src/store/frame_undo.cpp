// The frame commands' steps in the undo history: see store/frame_undo.h.
#include "store/frame_undo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/history.h"
#include "core/state.h"
#include "fli/spliced.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"

namespace {

int depth = 0;   // FrameUndo scopes open

// The animation's side before the outermost command.
struct Side {
    FrameUndo::How how = FrameUndo::Told;
    bool kept = false;            // Whole: the chain was read
    bool told = false;            // Told: the stretch was said
    bool lost = false;            // it cannot be kept
    int32_t from = 0, to = 0;     // Told: the stretch
    int32_t end = 0;              // the chain's end
    std::vector<uint8_t> bytes;   // Whole: the chain; Told: the stretch
    Fli_head head{};
    int16_t frame = 1;
} before;

// Where the chain ends: the size field, less the ring frame while there is one.
int32_t chain_end() {
    if (outfile < 0) return -1;
    return wrapped ? ChainEnd() : fliheader.size;
}

// size bytes of the work file at `at`.
bool read_at(std::vector<uint8_t> *to, int32_t at, int32_t size) {
    if (size < 0 || size_t(size) > FRAME_UNDO_FILE_LIMIT) return false;
    to->resize(size_t(size));
    return to->empty() || dos_pread(outfile, to->data(), size, at);
}

// The chain's bytes, from behind the header to the end of the last frame:
// what lies behind (the ring frame, bytes a cut left) is not the frames',
// and SAVE and playback write the ring frame there between commands.
bool read_chain(std::vector<uint8_t> *to) {
    if (outfile < 0) return false;
    const int32_t end = chain_end();
    return end >= FLI_HEAD_SIZE && read_at(to, FLI_HEAD_SIZE, end - FLI_HEAD_SIZE);
}

// A step: the bytes at `at` that the other side has in place of the
// `length` there now, and the rest of that side. Whole frames (aligned):
// the frames kept decoded behind the stretch stay kept, moved.
class WorkFileStep final : public HistoryFrameStep {
public:
    WorkFileStep(int32_t at, int32_t length, std::vector<uint8_t> other, const Side &side, bool aligned)
        : at_(at), length_(length), other_(std::move(other)), head_(side.head), frame_(side.frame),
          aligned_(aligned) {}

    size_t bytes() const override { return sizeof *this + other_.size(); }

    bool exchange() override {
        std::vector<uint8_t> shown(static_cast<size_t>(length_));
        const int32_t end_now = chain_end();
        if (outfile < 0 || at_ + length_ > end_now) return false;   // not this side's chain
        if (length_ > 0 && !dos_pread(outfile, shown.data(), length_, at_)) return false;
        const Fli_head head = fliheader;
        const int16_t frame = crnt_frame;
        {
            WorkChange change;
            if (!change.begun()) return false;
            static const uint8_t none = 0;
            if (dos_splice(outfile, at_, length_, other_.empty() ? &none : other_.data(), int32_t(other_.size())) != 0)
                return false;   // rolled back
            // Frames behind the stretch decode as before (each command made
            // the frame behind what it replaced the same picture again).
            const int frames_delta = int(head_.frame_count) - int(fliheader.frame_count);
            if (aligned_)
                CacheFramesReplaced(at_, at_ + length_, int32_t(other_.size()) - length_, frames_delta,
                                    at_ + length_ < end_now);
            else
                DropFrameCache();
            const uint16_t speed = fliheader.speed;   // the speed is not a frame command's
            fliheader = head_;
            fliheader.speed = speed;
            // The chain is this side's again. Behind it may lie a ring frame
            // written since (SAVE, playback) for the other side, which a
            // recovery would take for frames: the file ends with the chain,
            // the animation is taken as unfinished, and SAVE writes the ring
            // frame again.
            const int32_t end = ChainEnd();
            if (end < FLI_HEAD_SIZE) return false;   // rolled back
            if (dos_size(outfile) > end && dos_set_aside(outfile, end) != 0) return false;
            fliheader.size = end;
            wrapped = 0;
            if (!change.commit()) return false;   // rolled back
        }
        length_ = int32_t(other_.size());
        other_ = std::move(shown);
        head_ = head;
        ReachFrame(frame_);
        frame_ = frame;
        SetFrameBuff();
        fli_modified = 1;
        return true;
    }

private:
    int32_t at_, length_;
    std::vector<uint8_t> other_;
    Fli_head head_;
    int16_t frame_;
    bool aligned_;
};

}  // namespace

void FrameUndoReplacing(int32_t from, int32_t to) {
    if (depth == 0 || before.how != FrameUndo::Told) return;
    if (before.told || outfile < 0 || from < FLI_HEAD_SIZE || to < from || to > before.end ||
        !read_at(&before.bytes, from, to - from)) {
        before.lost = true;
        return;
    }
    before.told = true;
    before.from = from;
    before.to = to;
}

void FrameUndoCannotKeep() {
    if (depth > 0) before.lost = true;
}

FrameUndo::FrameUndo(How how) {
    if (depth++ > 0) return;
    outermost_ = true;
    before = Side{};
    before.how = how;
    before.head = fliheader;
    before.frame = crnt_frame;
    before.end = chain_end();
    if (how == Whole) before.kept = read_chain(&before.bytes);
    HistoryFrameCommandBegins();
}

namespace {

// The step from the stretch before (was, at `at`) and the one now: whole
// frames as the command said them (aligned), or only what differs, behind
// the common start and in front of the common end.
void hand_in(int32_t at, std::vector<uint8_t> was, const std::vector<uint8_t> &now, bool aligned) {
    if (was == now && before.head.frame_count == fliheader.frame_count) {
        HistoryFrameCommandEnds(nullptr, false);
        return;
    }
    const size_t shorter = std::min(was.size(), now.size());
    size_t front = 0;
    while (!aligned && front < shorter && was[front] == now[front]) front++;
    size_t back = 0;
    while (!aligned && back < shorter - front && was[was.size() - 1 - back] == now[now.size() - 1 - back]) back++;
    std::vector<uint8_t> other(was.begin() + long(front), was.end() - long(back));
    const int32_t length = int32_t(now.size() - front - back);
    HistoryFrameCommandEnds(std::make_unique<WorkFileStep>(at + int32_t(front), length, std::move(other), before, aligned),
                            false);
}

}  // namespace

FrameUndo::~FrameUndo() {
    depth--;
    if (!outermost_) return;
    Side was = std::move(before);
    before = Side{};
    std::vector<uint8_t> now;
    if (was.how == Whole) {
        if (!was.kept || !read_chain(&now)) {
            HistoryFrameCommandEnds(nullptr, true);   // whether it changed or not, nothing here can take it back
            return;
        }
        before = std::move(was);   // hand_in reads the side before from here
        hand_in(FLI_HEAD_SIZE, std::move(before.bytes), now, false);
        before = Side{};
        return;
    }
    const int32_t end = chain_end();
    if (!was.told) {
        // Told nothing: refused before anything was written.
        const bool same = !was.lost && end == was.end && fliheader.frame_count == was.head.frame_count;
        HistoryFrameCommandEnds(nullptr, !same);
        return;
    }
    // The stretch now: where the old one was, longer or shorter by what the chain grew.
    const int64_t length = int64_t(was.to - was.from) + (int64_t(end) - was.end);
    if (was.lost || end < FLI_HEAD_SIZE || was.end < FLI_HEAD_SIZE || length < 0 ||
        !read_at(&now, was.from, int32_t(length))) {
        HistoryFrameCommandEnds(nullptr, true);
        return;
    }
    before = std::move(was);
    hand_in(before.from, std::move(before.bytes), now, true);
    before = Side{};
}
