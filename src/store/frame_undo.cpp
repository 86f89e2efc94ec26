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

// The animation's side of the undo history: before, at the start of the
// outermost command.
struct Side {
    bool kept = false;
    std::vector<uint8_t> bytes;   // the chain of frames (read_chain)
    Fli_head head{};
    int16_t frame = 1;
} before;

// The chain's bytes, from behind the header to the end of the last frame:
// what lies behind (the ring frame, bytes a cut left) is not the frames',
// and SAVE and playback write the ring frame there between commands.
bool read_chain(std::vector<uint8_t> *to) {
    if (outfile < 0) return false;
    const int32_t end = ChainEnd();
    if (end < FLI_HEAD_SIZE || size_t(end) > FRAME_UNDO_FILE_LIMIT) return false;
    to->resize(size_t(end - FLI_HEAD_SIZE));
    return to->empty() || dos_pread(outfile, to->data(), int32_t(to->size()), FLI_HEAD_SIZE);
}


// A step: the bytes at `at` that the other side has in place of the
// `length` there now, and the rest of that side.
class WorkFileStep final : public HistoryFrameStep {
public:
    WorkFileStep(int32_t at, int32_t length, std::vector<uint8_t> other, const Side &side)
        : at_(at), length_(length), other_(std::move(other)), head_(side.head), frame_(side.frame) {}

    size_t bytes() const override { return sizeof *this + other_.size(); }

    bool exchange() override {
        std::vector<uint8_t> shown(static_cast<size_t>(length_));
        if (outfile < 0 || at_ + length_ > ChainEnd()) return false;   // not this side's chain
        if (length_ > 0 && !dos_pread(outfile, shown.data(), length_, at_)) return false;
        const Fli_head head = fliheader;
        const int16_t frame = crnt_frame;
        {
            WorkChange change;
            if (!change.begun()) return false;
            static const uint8_t none = 0;
            if (dos_splice(outfile, at_, length_, other_.empty() ? &none : other_.data(), int32_t(other_.size())) != 0)
                return false;   // rolled back
            const uint16_t speed = fliheader.speed;   // the speed is not a frame command's
            fliheader = head_;
            fliheader.speed = speed;
            DropFrameCache();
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
};

}  // namespace

FrameUndo::FrameUndo() {
    if (depth++ > 0) return;
    outermost_ = true;
    before.kept = read_chain(&before.bytes);
    before.head = fliheader;
    before.frame = crnt_frame;
    HistoryFrameCommandBegins();
}

FrameUndo::~FrameUndo() {
    depth--;
    if (!outermost_) return;
    std::vector<uint8_t> now;
    const bool read = before.kept && read_chain(&now);
    std::vector<uint8_t> was = std::move(before.bytes);
    before.bytes = {};
    if (!read) {
        // Whether it changed or not, nothing here can take it back.
        HistoryFrameCommandEnds(nullptr, true);
        return;
    }
    if (was == now && before.head.frame_count == fliheader.frame_count) {
        HistoryFrameCommandEnds(nullptr, false);
        return;
    }
    // The stretch that differs: behind the common start, in front of the common end.
    const size_t shorter = std::min(was.size(), now.size());
    size_t front = 0;
    while (front < shorter && was[front] == now[front]) front++;
    size_t back = 0;
    while (back < shorter - front && was[was.size() - 1 - back] == now[now.size() - 1 - back]) back++;
    std::vector<uint8_t> other(was.begin() + long(front), was.end() - long(back));
    const int32_t at = int32_t(FLI_HEAD_SIZE + front);
    const int32_t length = int32_t(now.size() - front - back);
    HistoryFrameCommandEnds(std::make_unique<WorkFileStep>(at, length, std::move(other), before), false);
}
