// flitool: looks inside FLI animations, checks them, writes their frames as
// PNG pictures and encodes them again with our own writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "platform/platform.h"
#include "platform/save.h"

namespace {

const char *const USAGE =
    "usage: flitool info FILE          header and the chunks of every frame\n"
    "       flitool check FILE         checks the structure and decodes every frame\n"
    "       flitool frames FILE DIR    writes every frame as DIR/frame-NNNNN.png\n"
    "       flitool recode IN OUT      decodes IN and writes it again as OUT\n";

// One frame as found in the file.
struct FrameRef {
    int32_t offset;
    Fli_frame head;
};

// A whole animation file in memory.
struct Anim {
    std::string name;
    std::vector<uint8_t> bytes;
    Fli_head head{};
};

void fail(const std::string &name, const std::string &what) {
    std::fprintf(stderr, "flitool: %s: %s\n", name.c_str(), what.c_str());
}

bool load(const char *name, Anim &anim) {
    anim.name = name;
    FILE *f = std::fopen(name, "rb");
    if (!f) {
        fail(name, std::strerror(errno));
        return false;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) anim.bytes.insert(anim.bytes.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        fail(name, "read error");
        return false;
    }
    if (anim.bytes.size() > size_t(INT32_MAX)) {
        fail(name, "file too large for an FLI animation");
        return false;
    }
    if (anim.bytes.size() < size_t(FLI_HEAD_SIZE)) {
        fail(name, "too short for an FLI header (" + std::to_string(anim.bytes.size()) + " bytes)");
        return false;
    }
    fli_head_from_bytes(anim.bytes.data(), &anim.head);
    return true;
}

bool header_ok(const Anim &anim) {
    const Fli_head &h = anim.head;
    char msg[160];
    if (h.type != FLIH_MAGIC) {
        std::snprintf(msg, sizeof msg, "not an FLI file (type 0x%04X, expected 0x%04X)", h.type, FLIH_MAGIC);
    } else if (h.width != 320 || h.height != 200 || h.bits_a_pixel != 8) {
        std::snprintf(msg, sizeof msg, "unsupported picture %u x %u x %u bits (expected 320 x 200 x 8)", h.width,
                      h.height, h.bits_a_pixel);
    } else {
        return true;
    }
    fail(anim.name, msg);
    return false;
}

const char *kind_name(int kind) {
    switch (kind) {
    case FLI_COLOR: return "colour";
    case FLI_LC: return "delta";
    case FLI_BLACK: return "black";
    case FLI_BRUN: return "byte-run";
    case FLI_COPY: return "copy";
    default: return nullptr;
    }
}

// The frame at offset, its header and size checked against the file.
// number is 1-based; 0 names the ring frame in messages.
bool frame_at(const Anim &anim, int32_t offset, int number, FrameRef &ref, std::string &why) {
    std::string label = number ? "frame " + std::to_string(number) : std::string("ring frame");
    int64_t left = int64_t(anim.bytes.size()) - offset;
    if (left < FLI_FRAME_HEAD_SIZE) {
        why = label + ": the file ends at " + std::to_string(anim.bytes.size()) + ", inside or before its header";
        return false;
    }
    ref.offset = offset;
    fli_frame_from_bytes(anim.bytes.data() + offset, &ref.head);
    char msg[200];
    if (ref.head.type != FLIF_MAGIC) {
        std::snprintf(msg, sizeof msg, "%s at %d: type 0x%04X, expected 0x%04X", label.c_str(), offset,
                      ref.head.type, FLIF_MAGIC);
    } else if (ref.head.size < FLI_FRAME_HEAD_SIZE) {
        std::snprintf(msg, sizeof msg, "%s at %d: size %d is below 16", label.c_str(), offset, ref.head.size);
    } else if (ref.head.size > left) {
        std::snprintf(msg, sizeof msg, "%s at %d: size %d runs past the end of the file (%lld bytes left)",
                      label.c_str(), offset, ref.head.size, (long long)left);
    } else {
        return true;
    }
    why = msg;
    return false;
}

const uint8_t *frame_data(const Anim &anim, const FrameRef &ref) {
    return anim.bytes.data() + ref.offset + FLI_FRAME_HEAD_SIZE;
}

// "colour 778, byte-run 1234"; false when a chunk does not fit its frame.
bool chunk_summary(const Anim &anim, const FrameRef &ref, std::string &out) {
    const uint8_t *p = frame_data(anim, ref);
    int32_t left = ref.head.size - FLI_FRAME_HEAD_SIZE;
    int chunks = uint16_t(ref.head.chunks);
    for (int i = 0; i < chunks; i++) {
        if (i) out += ", ";
        if (left < 6) {
            out += "(chunk " + std::to_string(i + 1) + " missing)";
            return false;
        }
        uint32_t size = fli_get32(p);
        int kind = fli_get16(p + 4);
        const char *name = kind_name(kind);
        out += name ? name : "kind " + std::to_string(kind);
        out += " " + std::to_string(size);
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
    if (!load(name, anim)) return 1;
    const Fli_head &h = anim.head;
    std::printf("%s: %zu bytes\n", name, anim.bytes.size());
    std::printf("size %d, type 0x%04X, frames %u, %u x %u, %u bits, flags %d, speed %d, frame1_off %d\n", h.size,
                h.type, h.frame_count, h.width, h.height, h.bits_a_pixel, h.flags, h.speed, h.frame1_off);
    if (!header_ok(anim)) return 1;
    int32_t offset = FLI_HEAD_SIZE;
    for (int i = 1; i <= h.frame_count + 1; i++) {
        bool ring = i > h.frame_count;
        if (ring && (offset >= h.size || size_t(offset) >= anim.bytes.size())) {
            std::printf("no ring frame\n");
            break;
        }
        FrameRef ref;
        std::string why;
        if (!frame_at(anim, offset, ring ? 0 : i, ref, why)) {
            fail(name, why);
            return 1;
        }
        std::string chunks;
        bool ok = chunk_summary(anim, ref, chunks);
        if (ring)
            std::printf("ring frame at %d: %d bytes, %d chunks", offset, ref.head.size, uint16_t(ref.head.chunks));
        else
            std::printf("frame %d at %d: %d bytes, %d chunks", i, offset, ref.head.size, uint16_t(ref.head.chunks));
        std::printf("%s%s\n", chunks.empty() ? "" : ": ", chunks.c_str());
        if (!ok) {
            fail(name, (ring ? std::string("ring frame") : "frame " + std::to_string(i)) + ": damaged chunk");
            return 1;
        }
        offset += ref.head.size;
    }
    return 0;
}

// A 320 x 200 screen of our own, cleared.
struct Screen {
    Vscreen *s = aa_alloc_mem_screen();
    ~Screen() { aa_free_mem_screen(s); }
};

bool same_picture(const Vscreen *a, const Vscreen *b) {
    return std::memcmp(a->p, b->p, SCREEN_BYTES) == 0 && std::memcmp(a->cmap, b->cmap, FLI_COLORS_SIZE) == 0;
}

// Decodes the counted frames in order, calling each(number, screen) after
// each one. Returns the offset behind the last, or -1 after a message.
template <class Each>
int32_t decode_frames(const Anim &anim, Vscreen *screen, Each each) {
    int32_t offset = FLI_HEAD_SIZE;
    for (int i = 1; i <= anim.head.frame_count; i++) {
        FrameRef ref;
        std::string why;
        if (!frame_at(anim, offset, i, ref, why)) {
            fail(anim.name, why);
            return -1;
        }
        int err = fli_uncomp(screen, &ref.head, frame_data(anim, ref), 0);
        if (err < 0) {
            fail(anim.name, "frame " + std::to_string(i) + " at " + std::to_string(offset) +
                                ": damaged data (result " + std::to_string(err) + ")");
            return -1;
        }
        if (!each(i, screen)) return -1;
        offset += ref.head.size;
    }
    return offset;
}

int cmd_check(const char *name) {
    Anim anim;
    if (!load(name, anim) || !header_ok(anim)) return 1;
    const Fli_head &h = anim.head;
    Screen screen, first;
    int32_t end = decode_frames(anim, screen.s, [&](int i, Vscreen *s) {
        if (i == 1) aa_copy_screen(s, first.s);
        return true;
    });
    if (end < 0) return 1;
    if (h.frame_count > 0) {
        FrameRef ref;
        std::string why;
        if (size_t(end) >= anim.bytes.size()) {
            fail(name, "no ring frame behind frame " + std::to_string(h.frame_count));
            return 1;
        }
        if (!frame_at(anim, end, 0, ref, why)) {
            fail(name, why);
            return 1;
        }
        if (fli_uncomp(screen.s, &ref.head, frame_data(anim, ref), 0) < 0) {
            fail(name, "ring frame at " + std::to_string(end) + ": damaged data");
            return 1;
        }
        if (!same_picture(screen.s, first.s)) {
            fail(name, "the ring frame does not lead back to frame 1");
            return 1;
        }
        end += ref.head.size;
    }
    if (h.size != end) {
        fail(name, "header size " + std::to_string(h.size) + ", but the frames end at " + std::to_string(end));
        return 1;
    }
    if (h.flags != FLI_FINISHED) {
        fail(name, "flags " + std::to_string(h.flags) + ", expected " + std::to_string(FLI_FINISHED) +
                       " for a finished file");
        return 1;
    }
    std::printf("%s: OK, %u frames and the ring frame, %d bytes", name, h.frame_count, end);
    if (anim.bytes.size() > size_t(end))
        std::printf(" (%zu bytes of no meaning follow)", anim.bytes.size() - size_t(end));
    std::printf("\n");
    return 0;
}

int cmd_frames(const char *name, const char *dir) {
    Anim anim;
    if (!load(name, anim) || !header_ok(anim)) return 1;
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fail(dir, std::strerror(errno));
        return 1;
    }
    Screen screen;
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    int32_t end = decode_frames(anim, screen.s, [&](int i, Vscreen *s) {
        for (int k = 0; k < SCREEN_BYTES; k++)
            for (int c = 0; c < 3; c++) rgb[k * 3 + c] = dac_expand(s->cmap[s->p[k] * 3 + c] & 63);
        char file[32];
        std::snprintf(file, sizeof file, "/frame-%05d.png", i);
        std::string path = std::string(dir) + file;
        if (!write_png_rgb(path, SCREEN_W, SCREEN_H, rgb.data())) {
            fail(path, "cannot write the picture");
            return false;
        }
        return true;
    });
    if (end < 0) return 1;
    std::printf("%s: %u frames written to %s\n", name, anim.head.frame_count, dir);
    return 0;
}

int cmd_recode(const char *in, const char *out) {
    Anim anim;
    if (!load(in, anim) || !header_ok(anim)) return 1;
    const Jfile source = dos_open(in, 0);
    if (source < 0) {
        fail(in, std::strerror(errno));
        return 1;
    }
    // The frames that decode soundly are kept; the first damaged one and all behind it go.
    Screen screen, last;
    Fli_scan scan;
    if (fli_scan(source, &anim.head, screen.s, last.s, &scan) < 0 || (scan.sound == 0 && anim.head.frame_count > 0)) {
        dos_close(source);
        fail(in, "no frame decodes soundly; nothing written");
        return 1;
    }
    SaveFile save;
    if (BeginSave(out, &save) != 0) {
        dos_close(source);
        fail(out, std::string("cannot be written: ") + std::strerror(errno));
        return 1;
    }
    Fli_head head;
    const int werr = fli_recode(source, scan.sound, anim.head.speed, save.fd, &head, screen.s, last.s);
    dos_close(source);
    if (EndSave(&save, werr >= 0) != 0) {
        fail(out, werr < 0 ? "write failed (result " + std::to_string(werr) + ")" : std::strerror(errno));
        return 1;
    }
    if (scan.sound < anim.head.frame_count)
        std::printf("%s: frames %u to %u are damaged or missing and were left out\n", in, scan.sound + 1u,
                    unsigned(anim.head.frame_count));
    std::printf("%s: %u frames, %zu bytes -> %s: %d bytes\n", in, head.frame_count, anim.bytes.size(), out, head.size);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    InstallSaveSignalCleanup();
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "info" && argc == 3) return cmd_info(argv[2]);
    if (cmd == "check" && argc == 3) return cmd_check(argv[2]);
    if (cmd == "frames" && argc == 4) return cmd_frames(argv[2], argv[3]);
    if (cmd == "recode" && argc == 4) return cmd_recode(argv[2], argv[3]);
    std::fputs(USAGE, stderr);
    return 2;
}
