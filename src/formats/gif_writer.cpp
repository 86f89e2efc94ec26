// Animated GIF: the first frame whole, each later one only the rectangle
// that changed, with a transparent index for the unchanged pixels inside it
// when that codes smaller; one global colour table while the palette stays
// the first frame's, a local one on a frame whose palette differs. The
// format's blocks are written here; the LZW coding of each picture is
// giflib's, on several threads, in memory (no file calls), the pictures
// handed on in order.
#include <gif_lib.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/export_parts.h"
#include "platform/save.h"

namespace {

// One picture to code: its place and pixels (scaled), the table it uses,
// and the same pixels with the transparent index where nothing changed.
struct Picture {
    Rect at;                     // scaled
    bool local = false;
    uint8_t table[768];
    std::vector<uint8_t> plain, clear;
    int transparent = -1;        // the index in clear, -1 when there is no clear version
    uint16_t delay = 0;
    // The result: the image descriptor, its local table and the coded data.
    std::vector<uint8_t> coded;
    bool used_clear = false;
    bool failed = false;
    bool done = false;
};

int to_vector(GifFileType *gif, const GifByteType *bytes, int n) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

// The image descriptor and coded data of pixels at r, through giflib.
bool code_picture(const Picture &p, const std::vector<uint8_t> &pixels, std::vector<uint8_t> &out) {
    out.clear();
    int err = 0;
    GifFileType *gif = EGifOpen(&out, to_vector, &err);
    if (!gif) return false;
    GifColorType colours[256];
    for (int i = 0; i < 256; i++) colours[i] = {p.table[3 * i], p.table[3 * i + 1], p.table[3 * i + 2]};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    bool ok = map != nullptr;
    // The screen's size only bounds the picture here: the screen, the
    // header and the trailer are written by the caller and cut off.
    const int w = p.at.x + p.at.w, h = p.at.y + p.at.h;
    ok = ok && EGifPutScreenDesc(gif, w, h, 8, 0, p.local ? nullptr : map) == GIF_OK;
    const size_t head = out.size();
    ok = ok && EGifPutImageDesc(gif, p.at.x, p.at.y, p.at.w, p.at.h, false, p.local ? map : nullptr) == GIF_OK;
    ok = ok && EGifPutLine(gif, const_cast<GifPixelType *>(pixels.data()), int(pixels.size())) == GIF_OK;
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    if (map) GifFreeMapObject(map);
    if (!ok || out.size() < head + 1) return false;
    out.erase(out.begin(), out.begin() + long(head));
    out.pop_back();   // the trailer
    return true;
}

void code(Picture &p) {
    std::vector<uint8_t> other;
    p.failed = !code_picture(p, p.plain, p.coded);
    if (!p.failed && p.transparent >= 0 && code_picture(p, p.clear, other) && other.size() < p.coded.size()) {
        p.coded.swap(other);
        p.used_clear = true;
    }
    std::vector<uint8_t>().swap(p.plain);
    std::vector<uint8_t>().swap(p.clear);
}

// Pictures coded on worker threads and handed back in the order given.
class Coder {
public:
    Coder() {
        const unsigned cores = std::thread::hardware_concurrency();
        const int threads = int(std::min<unsigned>(cores == 0 ? 1 : cores, MAX_THREADS));
        for (int i = 0; i < threads && threads > 1; i++) try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break;
            }
    }
    ~Coder() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : workers_) t.join();
    }
    // Hands p over; each picture coded in the meantime goes to out, in
    // order, while too many wait. False when out failed.
    template <class Out> bool put(std::unique_ptr<Picture> p, Out &&out) {
        if (workers_.empty()) {
            code(*p);
            return out(*p);
        }
        const size_t bytes = p->plain.size() + p->clear.size();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_bytes_ += bytes;
            queue_.push_back(std::move(p));
        }
        wake_.notify_one();
        while (too_many()) {
            if (!take_first(out)) return false;
        }
        return true;
    }
    template <class Out> bool finish(Out &&out) {
        while (!queue_empty()) {
            if (!take_first(out)) return false;
        }
        return true;
    }

private:
    static constexpr unsigned MAX_THREADS = 8;
    static constexpr size_t MAX_WAITING = size_t(32) << 20;

    bool too_many() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size() > 2 * workers_.size() || (queue_.size() > 1 && waiting_bytes_ > MAX_WAITING);
    }
    bool queue_empty() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.empty();
    }
    template <class Out> bool take_first(Out &&out) {
        std::unique_ptr<Picture> p;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return queue_.front()->done; });
            p = std::move(queue_.front());
            queue_.pop_front();
            next_ = next_ > 0 ? next_ - 1 : 0;
        }
        return out(*p);
    }
    void work() {
        // The signals that remove a save's temporary file go to the thread that saves.
        sigset_t set;
        sigemptyset(&set);
        for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        for (;;) {
            Picture *p;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return closing_ || next_ < queue_.size(); });
                if (next_ >= queue_.size()) return;
                p = queue_[next_++].get();
            }
            const size_t bytes = p->plain.size() + p->clear.size();
            code(*p);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                p->done = true;
                waiting_bytes_ -= bytes;
            }
            done_.notify_all();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::unique_ptr<Picture>> queue_;
    size_t next_ = 0;   // the first picture no worker took
    size_t waiting_bytes_ = 0;
    bool closing_ = false;
};

void put_le16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace

bool WriteGif(FrameSource &source, const ExportOptions &options, ByteSink &sink, ExportReport *report) {
    const int w = source.width(), h = source.height(), k = options.scale;
    const size_t area = size_t(w) * h;
    std::vector<uint8_t> before(area), before_rgb(768), global(768);
    DelayClock clock;
    Coder coder;
    int frames = 0;
    bool write_failed = false;
    auto emit = [&](Picture &p) {
        if (p.failed) return false;
        std::vector<uint8_t> out;
        // The graphic control block: leave the picture in place, its delay, the transparent index.
        const uint8_t control[] = {0x21, 0xF9, 0x04, uint8_t(1 << 2 | (p.used_clear ? 1 : 0)), uint8_t(p.delay),
                                   uint8_t(p.delay >> 8), uint8_t(p.used_clear ? p.transparent : 0), 0};
        if (!sink.write(control, sizeof control) || !sink.write(p.coded.data(), p.coded.size())) {
            write_failed = true;
            return false;
        }
        return true;
    };
    SourceFrame f;
    for (;;) {
        const SourceRead read = source.next(&f);
        if (read == SourceRead::Failed) return input_failure(report, source);
        if (read == SourceRead::End) break;
        clock.add(f.delay_num, f.delay_den);
        auto p = std::make_unique<Picture>();
        const uint32_t share = clock.last_share(100);
        p->delay = uint16_t(share > 65535 ? 65535 : share);
        Rect r{0, 0, w, h};
        if (frames == 0) {
            std::memcpy(global.data(), f.rgb, 768);
            std::vector<uint8_t> head;
            const uint8_t sig[] = {'G', 'I', 'F', '8', '9', 'a'};
            head.insert(head.end(), sig, sig + 6);
            put_le16(head, unsigned(w * k));
            put_le16(head, unsigned(h * k));
            head.push_back(0xF7);   // a global table of 256 entries, 8 bits a level
            head.push_back(0);
            head.push_back(0);
            head.insert(head.end(), global.begin(), global.end());
            // Played `loop` times in all: the block counts the repeats after
            // the first; none is written for once.
            if (options.loop != 1) {
                const uint8_t app[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
                head.insert(head.end(), app, app + sizeof app);
                put_le16(head, unsigned(options.loop == 0 ? 0 : options.loop - 1));
                head.push_back(0);
            }
            if (!sink.write(head.data(), head.size())) return output_failure(report);
            std::memcpy(p->table, f.rgb, 768);
            p->plain.resize(area * k * k);
            scaled_copy(f.pixels, w, r, k, p->plain.data());
        } else {
            const bool same_table = std::memcmp(f.rgb, before_rgb.data(), 768) == 0;
            p->local = std::memcmp(f.rgb, global.data(), 768) != 0;
            std::memcpy(p->table, f.rgb, 768);
            // What changed, in the colours shown: by index while the palette stays.
            std::vector<uint8_t> changed;
            if (same_table) {
                r = changed_rect(f.pixels, before.data(), w, h);
            } else {
                changed.resize(area);
                for (size_t i = 0; i < area; i++)
                    changed[i] = std::memcmp(f.rgb + 3 * f.pixels[i], before_rgb.data() + 3 * before[i], 3) != 0;
                std::vector<uint8_t> zero(area, 0);
                r = changed_rect(changed.data(), zero.data(), w, h);
            }
            auto is_changed = [&](size_t i) { return same_table ? f.pixels[i] != before[i] : changed[i] != 0; };
            if (r.empty()) {
                // Nothing to show: one transparent pixel keeps the frame and its delay.
                r = Rect{0, 0, 1, 1};
                p->local = false;
                p->plain.assign(size_t(k) * k, 0);
                p->clear = p->plain;
                p->transparent = 0;
                std::memcpy(p->table, global.data(), 768);
            } else {
                bool used[256] = {};
                size_t unchanged = 0;
                for (int y = r.y; y < r.y + r.h; y++)
                    for (int x = r.x; x < r.x + r.w; x++) {
                        const size_t i = size_t(y) * w + x;
                        if (is_changed(i)) used[f.pixels[i]] = true;
                        else unchanged++;
                    }
                int free_index = -1;
                for (int i = 0; i < 256 && free_index < 0; i++)
                    if (!used[i]) free_index = i;
                const size_t bytes = size_t(r.w) * r.h * k * k;
                p->plain.resize(bytes);
                scaled_copy(f.pixels, w, r, k, p->plain.data());
                if (unchanged > 0 && free_index >= 0) {
                    std::vector<uint8_t> masked(size_t(r.w) * r.h);
                    for (int y = 0; y < r.h; y++)
                        for (int x = 0; x < r.w; x++) {
                            const size_t i = size_t(r.y + y) * w + r.x + x;
                            masked[size_t(y) * r.w + x] = is_changed(i) ? f.pixels[i] : uint8_t(free_index);
                        }
                    p->clear.resize(bytes);
                    scaled_copy(masked.data(), r.w, Rect{0, 0, r.w, r.h}, k, p->clear.data());
                    p->transparent = free_index;
                }
            }
        }
        p->at = Rect{r.x * k, r.y * k, r.w * k, r.h * k};
        std::memcpy(before.data(), f.pixels, area);
        std::memcpy(before_rgb.data(), f.rgb, 768);
        frames++;
        if (!coder.put(std::move(p), emit)) return write_failed ? output_failure(report) : export_failure(report, "the GIF coder failed");
    }
    if (!coder.finish(emit)) return write_failed ? output_failure(report) : export_failure(report, "the GIF coder failed");
    if (frames == 0) return export_failure(report, "the animation has no frames");
    const uint8_t trailer = 0x3B;
    if (!sink.write(&trailer, 1)) return output_failure(report);
    report->frames = frames;
    report->width = w * k;
    report->height = h * k;
    return true;
}
