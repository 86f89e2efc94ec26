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

// One picture of the GIF: what the reading thread hands over, what a
// worker makes of it, and the coded result.
struct Picture {
    // What the main thread hands over: the rectangle (unscaled) of this
    // frame and of the one before, their tables, the scale.
    Rect r;
    int k = 1;
    bool first = false;          // the whole first frame: nothing before it
    bool same_table = true;      // the table is the frame before's
    uint8_t before_table[768];
    std::vector<uint8_t> now, before;
    // Made from those on a worker: the pixels to code, plain and with the
    // transparent index where nothing changed.
    Rect at;                     // scaled
    bool local = false;
    uint8_t table[768];
    std::vector<uint8_t> plain, clear;
    int transparent = -1;        // the index in clear, -1 when there is no clear version
    bool mostly_unchanged = false;   // a quarter of the rectangle or more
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

// The image descriptor and coded data of the pixels at p.at through
// giflib, in table (2^bits entries, a local table when `local`).
bool code_picture(const Picture &p, const std::vector<uint8_t> &pixels, const uint8_t *table, int bits, bool local,
                  std::vector<uint8_t> &out) {
    out.clear();
    int err = 0;
    GifFileType *gif = EGifOpen(&out, to_vector, &err);
    if (!gif) return false;
    GifColorType colours[256];
    for (int i = 0; i < (1 << bits); i++) colours[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
    ColorMapObject *map = GifMakeMapObject(1 << bits, colours);
    bool ok = map != nullptr;
    // The screen's size only bounds the picture here: the screen, the
    // header and the trailer are written by the caller and cut off.
    const int w = p.at.x + p.at.w, h = p.at.y + p.at.h;
    ok = ok && EGifPutScreenDesc(gif, w, h, 8, 0, local ? nullptr : map) == GIF_OK;
    const size_t head = out.size();
    ok = ok && EGifPutImageDesc(gif, p.at.x, p.at.y, p.at.w, p.at.h, false, local ? map : nullptr) == GIF_OK;
    ok = ok && EGifPutLine(gif, const_cast<GifPixelType *>(pixels.data()), int(pixels.size())) == GIF_OK;
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    if (map) GifFreeMapObject(map);
    if (!ok || out.size() < head + 1) return false;
    out.erase(out.begin(), out.begin() + long(head));
    out.pop_back();   // the trailer
    return true;
}

// The pixels coded in the frame's table, and, when they use few enough
// colours for a table of fewer bits, also in a local table of just those
// colours (the codes then start narrower): the smaller is kept. *index
// becomes what `transparent` is in the table kept.
bool code_smallest(const Picture &p, const std::vector<uint8_t> &pixels, int transparent, std::vector<uint8_t> &out,
                   int *index) {
    *index = transparent;
    if (!code_picture(p, pixels, p.table, 8, p.local, out)) return false;
    int slot[256];
    for (int &v : slot) v = -1;
    int used = 0;
    for (uint8_t v : pixels)
        if (slot[v] < 0) slot[v] = used++;
    int bits = 1;
    while (bits < 8 && used > (1 << bits)) bits++;
    // The narrower codes save about (8 - bits) bits on most codes, against
    // the local table's bytes: tried where that may pay.
    if (bits >= 8 || size_t(3) << bits >= size_t(8 - bits) * out.size() / 10) return true;
    uint8_t table[768] = {};
    for (int i = 0; i < 256; i++)
        if (slot[i] >= 0) std::memcpy(table + 3 * slot[i], p.table + 3 * i, 3);
    std::vector<uint8_t> mapped(pixels.size()), cut;
    for (size_t i = 0; i < pixels.size(); i++) mapped[i] = uint8_t(slot[pixels[i]]);
    if (code_picture(p, mapped, table, bits, true, cut) && cut.size() < out.size()) {
        out.swap(cut);
        *index = transparent >= 0 && slot[transparent] >= 0 ? slot[transparent] : 0;
    }
    return true;
}

// The pixels to code, from the rectangles handed over.
void prepare(Picture &p) {
    const Rect &r = p.r;
    const int k = p.k;
    const size_t n = size_t(r.w) * r.h;
    p.at = Rect{r.x * k, r.y * k, r.w * k, r.h * k};
    const Rect whole{0, 0, r.w, r.h};
    p.plain.resize(n * k * k);
    scaled_copy(p.now.data(), r.w, whole, k, p.plain.data());
    if (p.first) return;
    // Which pixels changed, in the colours shown: by index while the palette stays.
    std::vector<uint8_t> changed(n);
    if (p.same_table) {
        for (size_t i = 0; i < n; i++) changed[i] = p.now[i] != p.before[i];
    } else {
        for (size_t i = 0; i < n; i++)
            changed[i] = std::memcmp(p.table + 3 * p.now[i], p.before_table + 3 * p.before[i], 3) != 0;
    }
    bool used[256] = {};
    size_t unchanged = 0;
    for (size_t i = 0; i < n; i++) {
        used[p.now[i]] |= changed[i] != 0;
        unchanged += changed[i] == 0;
    }
    int free_index = -1;
    for (int i = 0; i < 256 && free_index < 0; i++)
        if (!used[i]) free_index = i;
    if (unchanged == 0 || free_index < 0) return;
    std::vector<uint8_t> masked(n);
    const uint8_t t = uint8_t(free_index);
    for (size_t i = 0; i < n; i++) masked[i] = changed[i] ? p.now[i] : t;
    p.clear.resize(n * k * k);
    scaled_copy(masked.data(), r.w, whole, k, p.clear.data());
    p.transparent = free_index;
    p.mostly_unchanged = unchanged * 4 >= n;
}

// The pixels with the transparent index where nothing changed code smaller
// by far when much of the rectangle is unchanged; in between, both are
// coded and the smaller kept.
void code(Picture &p) {
    prepare(p);
    std::vector<uint8_t>().swap(p.now);
    std::vector<uint8_t>().swap(p.before);
    std::vector<uint8_t> other;
    int index = -1;
    if (p.transparent >= 0 && p.mostly_unchanged) {
        p.failed = !code_smallest(p, p.clear, p.transparent, p.coded, &p.transparent);
        p.used_clear = true;
    } else {
        p.failed = !code_smallest(p, p.plain, -1, p.coded, &index);
        if (!p.failed && p.transparent >= 0 && code_smallest(p, p.clear, p.transparent, other, &index) &&
            other.size() < p.coded.size()) {
            p.coded.swap(other);
            p.used_clear = true;
            p.transparent = index;
        }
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
        const size_t bytes = (p->now.size() + p->before.size()) * size_t(p->k) * size_t(p->k);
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
            const size_t bytes = (p->now.size() + p->before.size()) * size_t(p->k) * size_t(p->k);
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
        bool nothing = false;
        p->k = k;
        std::memcpy(p->table, f.rgb, 768);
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
            p->first = true;
        } else {
            p->same_table = std::memcmp(f.rgb, before_rgb.data(), 768) == 0;
            p->local = std::memcmp(f.rgb, global.data(), 768) != 0;
            std::memcpy(p->before_table, before_rgb.data(), 768);
            // What changed, in the colours shown: by index while the palette stays.
            if (p->same_table) {
                r = changed_rect(f.pixels, before.data(), w, h);
            } else {
                std::vector<uint8_t> changed(area), zero(area, 0);
                for (size_t i = 0; i < area; i++)
                    changed[i] = std::memcmp(f.rgb + 3 * f.pixels[i], before_rgb.data() + 3 * before[i], 3) != 0;
                r = changed_rect(changed.data(), zero.data(), w, h);
            }
            if (r.empty()) {
                // Nothing to show: one transparent pixel keeps the frame and its delay.
                r = Rect{0, 0, 1, 1};
                nothing = true;
                p->local = false;
                p->same_table = true;
                std::memcpy(p->table, global.data(), 768);
                std::memcpy(p->before_table, global.data(), 768);
            }
        }
        p->r = r;
        p->now.resize(size_t(r.w) * r.h);
        scaled_copy(f.pixels, w, r, 1, p->now.data());
        if (!p->first) {
            p->before.resize(p->now.size());
            scaled_copy(before.data(), w, r, 1, p->before.data());
            if (nothing) p->now[0] = p->before[0] = 0;   // unchanged: coded transparent
        }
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
