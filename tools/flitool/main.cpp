// flitool: looks inside FLI and FLC animations, checks them, writes their
// frames as PNG pictures, encodes them again with our own writer (fitting
// other sizes to the screen) and makes FLI files from pictures and
// animations of other formats.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "flitool.h"
#include "formats/fit.h"
#include "formats/reduce.h"
#include "platform/platform.h"

namespace {

const char *const USAGE =
    "usage: flitool info FILE                 header and the chunks of every frame\n"
    "       flitool check [--strict] FILE     checks the structure and decodes every frame\n"
    "       flitool frames FILE DIR           writes every frame as DIR/frame-NNNNN.png\n"
    "       flitool recode IN OUT [--fit|--fill [--smooth]]\n"
    "                                         decodes IN and writes it again as OUT; --fit\n"
    "                                         scales another size into 320 x 200 in proportion,\n"
    "                                         --fill covers it and crops the middle, --smooth\n"
    "                                         averages instead of taking the nearest pixel\n"
    "       flitool make OUT.fli SOURCE|DIR ... [--speed N] [--fit|--fill [--smooth]]\n"
    "                    [--reduce|--dither]\n"
    "                                         an FLI from PNG pictures and PNG, APNG, GIF and\n"
    "                                         WebP animations; --reduce cuts one palette of 256\n"
    "                                         colours from every frame (--dither with error\n"
    "                                         diffusion); without --speed the frames' durations\n"
    "                                         give the speed\n"
    "       flitool export IN OUT.gif|OUT.png|OUT.webp [--scale K] [--loop N]\n"
    "       flitool export IN OUT.png --sheet [--columns N] [--scale K]\n"
    "                                         IN as an animated GIF, PNG or WebP, or a sprite\n"
    "                                         sheet with OUT.json beside it; every pixel exact,\n"
    "                                         K x K when scaled (1 to 8), played N times (0: for\n"
    "                                         ever, the default)\n"
    "       flitool palette IN OUT [--frame N]\n"
    "                                         a palette from IN (an animation's frame 1, or\n"
    "                                         frame N; .cpf, .gpl, .pal, .act, .hex, indexed\n"
    "                                         .png) written as OUT (.cpf, .gpl, .pal, .act,\n"
    "                                         .hex, or .png: a 16 x 16 swatch)\n";

// Gives the word for a chunk kind, or null for a kind the format does not have; chunk_summary then
// prints the bare number as "kind N".
const char *kind_name(int kind, bool flc) {
    switch (kind) {
    case FLI_COLOR: return "colour";
    case FLI_LC: return "delta";
    case FLI_BLACK: return "black";
    case FLI_BRUN: return "byte-run";
    case FLI_COPY: return "copy";
    default: break;
    }
    // The remaining names belong to FLC files alone, so the same number in an FLI counts as
    // unknown.
    if (!flc) return nullptr;
    switch (kind) {
    case FLC_COLOR256: return "colour-256";
    case FLC_SS2: return "word-delta";
    case FLC_PSTAMP: return "stamp";
    default: return nullptr;
    }
}

// "colour 778, byte-run 1234"; false when a chunk does not fit its frame.
bool chunk_summary(Anim &anim, const FrameRef &ref, std::string &out) {
    // Walks the chunk headers only and decodes nothing. The text goes into out as the walk
    // proceeds, so after a false return it still describes the chunks up to the bad one. A null
    // here means a read error, already reported, and adds no text.
    const uint8_t *p = anim.chunks(ref);
    if (!p) return false;
    int32_t left = ref.head.size - FLI_FRAME_HEAD_SIZE;
    // The cast reads the count as 0 to 65535, so a count with its top bit set is not taken as
    // negative and the loop is not skipped.
    int chunks = uint16_t(ref.head.chunks);
    for (int i = 0; i < chunks; i++) {
        if (i) out += ", ";
        // A chunk's own header takes 6 bytes, four of size and two of kind; with fewer left, the
        // reads below would run past the frame.
        if (left < 6) {
            out += "(chunk " + std::to_string(i + 1) + " missing)";
            return false;
        }
        uint32_t size = get_le32(p);
        int kind = get_le16(p + 4);
        const char *name = kind_name(kind, anim.flc);
        out += name ? std::string(name) : "kind " + std::to_string(kind);
        out += ' ';
        out += std::to_string(size);
        // The size includes the 6-byte header, so a smaller one could stall the walk. The
        // comparison is unsigned to keep a huge size from passing as negative. With 100 bytes
        // left, a chunk of 60 passes and leaves 40; a second one claiming 50 is then beyond its
        // frame.
        if (size < 6 || size > uint32_t(left)) {
            out += " (beyond its frame)";
            return false;
        }
        p += size;
        left -= int32_t(size);
    }
    return true;
}

int cmd_info(const char *name) {
    Anim anim;
    // The walk is put off so that the header can be printed even when load_anim refuses it; the
    // refusal is acted on after the printing.
    bool header_ok = load_anim(name, anim, false);
    if (anim.source.size() < FLI_HEAD_SIZE) return 1;   // no header read
    const Fli_head &h = anim.head;
    std::printf("%s: %lld bytes\n", name, (long long)anim.bytes);
    if (anim.flc)
        std::printf("size %d, type 0x%04X (FLC), frames %u, %u x %u, %u bits, flags %d, speed %u ms, "
                    "frame 1 at %u, frame 2 at %u\n",
                    h.size, h.type, h.frame_count, h.width, h.height, h.bits_a_pixel, h.flags, anim.speed,
                    anim.frame1_off, anim.frame2_off);
    else
        std::printf("size %d, type 0x%04X, frames %u, %u x %u, %u bits, flags %d, speed %d, frame1_off %d\n", h.size,
                    h.type, h.frame_count, h.width, h.height, h.bits_a_pixel, h.flags, h.speed, h.frame1_off);
    // The order matters: frames are walked only under an accepted header.
    if (!header_ok || !walk_frames(anim)) return 1;
    for (const FrameRef &ref : anim.prefix)
        std::printf("prefix frame at %d: %d bytes (settings, passed over)\n", ref.offset, ref.head.size);
    const int present = int(anim.frames.size());
    for (int i = 1; i <= present; i++) {
        const FrameRef &ref = anim.frames[size_t(i - 1)];
        std::string label = "frame " + std::to_string(i);
        // Frames are numbered from 1, and those past the header's count are told apart by position
        // alone. With a count of 10 and 11 frames present, frame 11 is the ring frame; with 12
        // present, 11 is beyond the count and 12 is the ring frame.
        if (i > h.frame_count) label = i == present ? "ring frame" : label + " (beyond the header's count)";
        std::string chunks;
        bool ok = chunk_summary(anim, ref, chunks);
        std::printf("%s at %d: %d bytes, %d chunks%s%s\n", label.c_str(), ref.offset, ref.head.size,
                    uint16_t(ref.head.chunks), chunks.empty() ? "" : ": ", chunks.c_str());
        // The frame's line is printed before this test, so the output shows where the chunks went
        // wrong; later frames are not listed.
        if (!ok) {
            fail(name, label + ": damaged chunk");
            return 1;
        }
    }
    if (present <= h.frame_count && present > 0) std::printf("no ring frame\n");
    return 0;
}

int cmd_check(const char *name, bool strict) {
    Anim anim;
    // Loading includes the walk here, so the frame list is complete before anything is decoded.
    if (!load_anim(name, anim)) return 1;
    // A file without frames is judged by its header alone: no picture.
    const bool any = !anim.frames.empty();
    Picture pic(any ? anim.width : 1, any ? anim.height : 1);
    Reading r;
    if (!read_frames(anim, pic, r, [](int, const Fli_canvas *) { return true; })) return 1;
    // The same notes serve both modes: strict reports each as a failure and ends with status 1,
    // otherwise they are remarks and the verdict becomes "OK as players read it".
    for (const std::string &n : r.notes) {
        if (strict)
            fail(name, n);
        else
            std::printf("%s: note: %s\n", name, n.c_str());
    }
    if (strict && !r.notes.empty()) {
        fail(name, "not strictly sound (" + std::to_string(r.notes.size()) + " departures that players accept)");
        return 1;
    }
    std::string what = anim.flc ? "FLC " + std::to_string(anim.width) + " x " + std::to_string(anim.height) + ", " : "";
    std::printf("%s: OK%s, %s%s %s, %d bytes", name, r.notes.empty() ? "" : " as players read it",
                what.c_str(), counted(r.counted, "frame").c_str(), r.ring ? "and the ring frame" : "(no ring frame)",
                anim.end);
    // Bytes behind the last frame are mentioned here without changing the status.
    if (anim.bytes > anim.end) std::printf(" (%lld bytes of no meaning follow)", (long long)(anim.bytes - anim.end));
    std::printf("\n");
    return 0;
}

// Frames written as PNG pictures on several threads: the reading thread
// decodes, the writers compress and save; a few frames wait at most.
class PictureWriter {
public:
    // The threads start in the constructor's body, when every member they use has already been
    // initialised.
    PictureWriter(const std::string &dir, int w, int h) : dir_(dir), w_(w), h_(h) {
        const unsigned cores = std::thread::hardware_concurrency();
        // hardware_concurrency may return 0 when the number is unknown; that counts as one core.
        const int threads = int(cores == 0 ? 1 : cores > MAX_WRITERS ? MAX_WRITERS : cores);
        const size_t bytes = size_t(w) * size_t(h);
        // The queue holds two pictures per thread unless their pixels would pass WAITING_BYTES,
        // and at least one. With 8 threads, 320 x 200 pictures (64000 bytes) get 16 places; 4096 x
        // 4096 ones (16 MiB) get 64 / 16 = 4.
        limit_ = std::max<size_t>(1, std::min<size_t>(size_t(threads) * 2, WAITING_BYTES / bytes));
        // Fewer writers, or none (the reading thread then writes), where threads cannot be made.
        for (int i = 0; i < threads; i++) try {
                // When a thread cannot be started, those already running are kept and the loop
                // ends.
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break;
            }
    }
    ~PictureWriter() { finish(); }
    // Hands frame number's picture over; false once a write has failed.
    bool put(int number, const Fli_canvas *c) {
        // The picture is copied because the caller decodes the next frame onto the same canvas
        // while this one waits.
        Job job;
        job.number = number;
        job.pixels.assign(c->p, c->p + size_t(c->w) * size_t(c->h));
        std::memcpy(job.rgb, c->rgb, sizeof job.rgb);
        if (workers_.empty()) return write(job, own_png_);
        std::unique_lock<std::mutex> lock(mutex_);
        // Holds the decoder back while the queue is full. The test for failed_ is needed because
        // writers stop after a failure, and a full queue would then never shrink.
        has_room_.wait(lock, [this] { return jobs_.size() < limit_ || failed_; });
        if (failed_) return false;
        jobs_.push_back(std::move(job));
        has_job_.notify_one();
        return true;
    }
    // Waits for every picture: true when all were written.
    bool finish() {
        {
            // Set under the lock so that a writer cannot check its condition, miss the change and
            // then sleep through the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        has_job_.notify_all();
        // Writers leave only when the queue is empty or a write has failed, so joining them waits
        // for the pictures still queued.
        for (std::thread &t : workers_) t.join();
        // With the list empty, a second call, such as the destructor's after an explicit finish,
        // has nothing to join.
        workers_.clear();
        return !failed_;
    }

private:
    static constexpr unsigned MAX_WRITERS = 8;
    static constexpr size_t WAITING_BYTES = size_t(64) << 20;   // pictures waiting, at most
    struct Job {
        int number = 0;
        std::vector<uint8_t> pixels;
        uint8_t rgb[FLI_COLORS_SIZE];
    };

    // The loop of one writer thread: it takes the oldest job under the lock and compresses it
    // outside, so several pictures are compressed at once. Files may be finished out of order;
    // their names come from the frame numbers. The png buffer is reused from job to job.
    void work() {
        // The signals that remove a save's temporary file go to the reading thread.
        sigset_t set;
        sigemptyset(&set);
        for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::vector<uint8_t> png;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                has_job_.wait(lock, [this] { return !jobs_.empty() || closing_ || failed_; });
                // closing_ alone does not end the thread: it goes on while jobs remain. A failure
                // ends it at once and leaves the queued jobs unwritten.
                if (failed_ || jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            has_room_.notify_one();
            if (!write(job, png)) return;
        }
    }

    // Compresses and saves one picture; false, with a message for the first
    // failure, when that fails.
    bool write(const Job &job, std::vector<uint8_t> &png) {
        char file[32];
        // Frame 7 becomes /frame-00007.png. Numbers above 99999 simply grow wider; even the
        // longest int needs 23 bytes with the terminator, so 32 suffice.
        std::snprintf(file, sizeof file, "/frame-%05d.png", job.number);
        const std::string path = dir_ + file;
        std::string why;
        if (!encode_png_indexed(w_, h_, job.pixels.data(), job.rgb, png))
            why = "cannot make the picture";
        else if (!save(path, png))
            why = write_error(0);
        if (why.empty()) return true;
        // Taken only after save has returned and released its own mutex, so the two locks are
        // never held together.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_) fail(path, why);
        failed_ = true;
        // Both sides must wake: the reading thread may be waiting for room, and other writers for
        // a job.
        has_room_.notify_all();
        has_job_.notify_all();
        return false;
    }

    // Through a temporary file renamed over path when whole (one save at a
    // time: the signal clean-up knows of one). errno says why not.
    bool save(const std::string &path, const std::vector<uint8_t> &bytes) {
        std::lock_guard<std::mutex> lock(save_mutex_);
        SaveFile f;
        errno = 0;
        if (BeginSave(path.c_str(), &f) != 0) return false;
        f.durable = false;
        size_t done = 0;
        // write may accept only part of the data, so the loop continues from done. An interrupted
        // call is repeated; another error, or a result of 0, ends the loop with done short of the
        // size.
        while (done < bytes.size()) {
            const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        // Kept because EndSave may change errno before the cause of a short write is reported.
        const int why = errno;
        // EndSave is called after a short write too, with false, so that the unfinished save is
        // closed off as a failure.
        const bool ok = EndSave(&f, done == bytes.size()) == 0 && done == bytes.size();
        if (!ok && done != bytes.size()) errno = why ? why : EIO;
        return ok;
    }

    std::string dir_;
    int w_, h_;
    size_t limit_ = 1;
    std::vector<std::thread> workers_;
    // mutex_ guards jobs_, closing_ and failed_ while writers run; save_mutex_ only keeps saves
    // one at a time.
    std::mutex mutex_, save_mutex_;
    std::condition_variable has_job_, has_room_;
    std::deque<Job> jobs_;
    std::vector<uint8_t> own_png_;   // the reading thread's, when it writes itself
    bool closing_ = false, failed_ = false;
};

int cmd_frames(const char *name, const char *dir) {
    Anim anim;
    if (!load_anim(name, anim)) return 1;
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fail(dir, std::strerror(errno));
        return 1;
    }
    // mkdir also reports EEXIST when an ordinary file has that name, so the type is checked
    // separately. stat follows links, which lets a link to a folder pass.
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fail(dir, "not a folder");
        return 1;
    }
    const bool any = !anim.frames.empty();
    Picture pic(any ? anim.width : 1, any ? anim.height : 1);
    Reading r;
    PictureWriter writer(dir, pic.c.w, pic.c.h);
    bool ok = read_frames(anim, pic, r, [&](int i, const Fli_canvas *c) { return writer.put(i, c); });
    // finish stands first so that it runs even after a decoding error; its result also brings in
    // failures that came after the last put.
    ok = writer.finish() && ok;
    if (!ok) return 1;
    std::printf("%s: %s written to %s\n", name, counted(r.counted, "frame").c_str(), dir);
    return 0;
}

// An FLI file: the frames the players show of it (up to the first damaged
// or missing one) are kept, decoded and encoded again; the rest is left out.
int recode_fli(Anim &anim, const char *out) {
    const char *in = anim.name.c_str();
    const Jfile source = anim.file;
    Vscreen *screen = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen();
    Fli_scan scan;
    int status = 1;
    Output o;
    // A file whose header counts no frames may pass with nothing sound; one that counts frames
    // needs at least one that decodes.
    if (fli_scan(source, &anim.head, screen, last, &scan) < 0 || (scan.sound == 0 && anim.head.frame_count > 0)) {
        fail(in, "no frame decodes soundly; nothing written");
    } else if (begin_output(o, out, anim.head.speed)) {
        errno = 0;
        const int err = fli_recode(source, scan.sound, anim.head.speed, o.file, &o.head, screen, last);
        if (err < 0) fail(out, write_error(err));
        // Called after an encoding error as well, since this is what removes the temporary file.
        // The null says that no ring frame is to be added here.
        if (finish_output(o, err >= 0, nullptr)) status = 0;
    }
    aa_free_mem_screen(screen);
    aa_free_mem_screen(last);
    if (status != 0) return status;
    if (scan.sound < anim.head.frame_count)
        std::printf("%s: the header counts %s; %u %s soundly and %s kept\n", in,
                    counted(anim.head.frame_count, "frame").c_str(), unsigned(scan.sound),
                    scan.sound == 1 ? "decodes" : "decode", scan.sound == 1 ? "was" : "were");
    std::printf("%s: %s, %lld bytes -> %s: %d bytes\n", in, counted(o.head.frame_count, "frame").c_str(),
                (long long)anim.bytes, out, o.head.size);
    return 0;
}

// The frames of any FLI or FLC decoded and written as a 320 x 200 FLI: a
// picture of another size fitted in or filled (mode), by nearest neighbour
// (palette indices kept) or, with smooth, averaged and put back onto the
// frame's own palette. Without a mode an FLC of another size is refused.
int recode_frames(Anim &anim, const char *out, FitMode mode, bool smooth) {
    const char *in = anim.name.c_str();
    if (!walk_frames(anim)) return 1;
    if (mode == FitMode::EXACT && (anim.width != SCREEN_W || anim.height != SCREEN_H)) {
        fail(in, "an FLC of " + std::to_string(anim.width) + " x " + std::to_string(anim.height) +
                     " cannot be recoded: FLI pictures are 320 x 200 (add --fit or --fill to scale it)");
        return 1;
    }
    // FLC speeds are milliseconds, FLI speeds 1/70 s.
    uint32_t speed = anim.flc ? uint32_t((uint64_t(anim.speed) * 70 + 500) / 1000) : anim.head.speed;
    Output o;
    if (!begin_output(o, out, int(speed > 32767 ? 32767 : speed))) return 1;
    Vscreen *screen = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen();
    const bool same = anim.width == SCREEN_W && anim.height == SCREEN_H;
    // Frames of the screen's size are decoded straight into the screen the
    // encoder reads.
    Picture pic(anim.width, anim.height, same ? screen->p : nullptr);
    std::vector<uint8_t> rgba, scaled;
    std::unique_ptr<PaletteMapper> mapper;
    uint8_t mapped_for[FLI_COLORS_SIZE];
    const Placement place = place_picture(anim.width, anim.height, SCREEN_W, SCREEN_H, mode);
    Reading r;
    bool ok = read_frames(anim, pic, r, [&](int i, const Fli_canvas *c) {
        if (i > 0xFFFF) {
            fail(in, "more frames than an FLI file can count");
            return false;
        }
        if (same) {
            canvas_to_screen(c, screen);
        } else {
            const uint8_t *level = level6_table();
            for (int k = 0; k < FLI_COLORS_SIZE; k++) screen->cmap[k] = level[c->rgb[k]];
        }
        if (!same && !smooth) {
            const uint8_t border = 0;
            scale_nearest(c->p, c->w, c->h, screen->p, SCREEN_W, SCREEN_H, mode, 1, &border);
        } else if (!same) {
            rgba.resize(size_t(c->w) * size_t(c->h) * 4);
            for (size_t k = 0; k < size_t(c->w) * size_t(c->h); k++) {
                std::memcpy(&rgba[k * 4], &c->rgb[c->p[k] * 3], 3);
                rgba[k * 4 + 3] = 255;
            }
            scaled.resize(size_t(SCREEN_BYTES) * 4);
            const uint8_t border[4] = {0, 0, 0, 255};
            scale_smooth(rgba.data(), c->w, c->h, scaled.data(), SCREEN_W, SCREEN_H, mode, border);
            // Onto the frame's palette (the nearest colours looked up again
            // only when the palette changes); the border is colour 0.
            if (!mapper || std::memcmp(mapped_for, screen->cmap, FLI_COLORS_SIZE) != 0) {
                std::memcpy(mapped_for, screen->cmap, FLI_COLORS_SIZE);
                mapper = std::make_unique<PaletteMapper>(screen->cmap, 256);
            }
            mapper->map(scaled.data(), SCREEN_W, SCREEN_H, false, screen->p);
            for (int y = 0; y < SCREEN_H; y++)
                for (int x = 0; x < SCREEN_W; x++)
                    if (x < place.x || x >= place.x + place.w || y < place.y || y >= place.y + place.h)
                        screen->p[size_t(y) * SCREEN_W + size_t(x)] = 0;
        }
        errno = 0;
        int err = fli_write_next(o.file, &o.head, screen, last);
        if (err < 0) {
            fail(out, write_error(err));
            return false;
        }
        aa_copy_screen(screen, last);
        return true;
    });
    ok = finish_output(o, ok, last);
    aa_free_mem_screen(screen);
    aa_free_mem_screen(last);
    if (!ok) return 1;
    std::printf("%s: %s, %lld bytes -> %s: %d bytes\n", in, counted(o.head.frame_count, "frame").c_str(),
                (long long)anim.bytes, out, o.head.size);
    return 0;
}

int cmd_recode(const char *in, const char *out, FitMode mode, bool smooth) {
    Anim anim;
    if (!load_anim(in, anim, false)) return 1;
    if (!anim.flc && mode == FitMode::EXACT) return recode_fli(anim, out);
    return recode_frames(anim, out, mode, smooth);
}

// recode's arguments: IN OUT and the scaling options in any order; false
// when they are not that.
bool recode_args(int argc, char **argv, const char *&in, const char *&out, FitMode &mode, bool &smooth) {
    in = out = nullptr;
    mode = FitMode::EXACT;
    smooth = false;
    for (int i = 2; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--fit" || a == "--fill") {
            const FitMode m = a == "--fit" ? FitMode::FIT : FitMode::FILL;
            if (mode != FitMode::EXACT && mode != m) return false;
            mode = m;
        } else if (a == "--smooth") {
            smooth = true;
        } else if (!in) {
            in = argv[i];
        } else if (!out) {
            out = argv[i];
        } else {
            return false;
        }
    }
    return in && out && (!smooth || mode != FitMode::EXACT);
}

// Memory ran out (under a limit such as ulimit -v): a message, no
// temporary file left, and the status of the library's own shortage.
void out_of_memory() {
    // Comes first because _exit below runs no destructors, so nothing else would remove the file.
    RemoveSaveInProgress();
    static const char text[] = "flitool: out of memory\n";
    // Written directly from a static text, as buffered output might itself ask for memory.
    if (::write(2, text, sizeof text - 1) < 0) { /* nothing more to say it with */ }
    _exit(3);
}

}  // namespace

int main(int argc, char **argv) {
    InstallSaveSignalCleanup();
    std::set_new_handler(out_of_memory);
    // A write beyond the file-size limit fails (EFBIG) and is reported as
    // such, its temporary file removed, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "info" && argc == 3) return cmd_info(argv[2]);
    if (cmd == "check" && argc == 3) return cmd_check(argv[2], false);
    if (cmd == "check" && argc == 4 && std::strcmp(argv[2], "--strict") == 0) return cmd_check(argv[3], true);
    if (cmd == "frames" && argc == 4) return cmd_frames(argv[2], argv[3]);
    if (cmd == "palette" && argc >= 4) {
        int status = cmd_palette(argc - 2, argv + 2);
        if (status != 2) return status;
    }
    if (cmd == "recode") {
        const char *in, *out;
        FitMode mode;
        bool smooth;
        if (recode_args(argc, argv, in, out, mode, smooth)) return cmd_recode(in, out, mode, smooth);
    }
    if (cmd == "make" && argc >= 4) {
        int status = cmd_make(argc - 2, argv + 2);
        if (status != 2) return status;
    }
    if (cmd == "export" && argc >= 4) {
        int status = cmd_export(argc - 2, argv + 2);
        if (status != 2) return status;
    }
    std::fputs(USAGE, stderr);
    return 2;
}
