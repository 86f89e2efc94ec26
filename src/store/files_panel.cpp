// The FLIC panel: the name field, BROWSE, LOAD, SAVE and the two resets.
#include "store/files_panel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/browser.h"
#include "browser/user_files.h"
#include "fli/fli.h"
#include "fli/spliced.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

Panel *FilesPanel = nullptr;

namespace {

constexpr int FILENAME_SIZE = 13;       // 8 characters, ".fli" and a terminator

char filename[FILENAME_SIZE] = "UNTITLED.fli";   // savefilebuff + ".fli", shown in the messages
char question[FILENAME_SIZE + 2];                // filename + " ?" for the save question

void make_filename() {
    std::snprintf(filename, sizeof filename, "%s.fli", savefilebuff);
}

// The in-memory header over the first 128 bytes of the work file: 0, or 1.
[[nodiscard]] int write_header() {
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(&fliheader, bytes);
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0) return 1;
    return dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_WRITE) == FLI_HEAD_SIZE ? 0 : 1;
}

void close_work_file() {
    dos_close(outfile);
    outfile = -1;
}

void set_speed_slider() {
    if (SpeedSlider) SetSliderVal(SpeedSlider, fliheader.speed);
}

// What became of an opened file.
enum class Opened { Whole, Repaired, Refused };

// Takes the opened work file (header in fliheader) as the animation: a
// sound file as it is, with its size field made to count the chain and the
// ring frame; a damaged one rebuilt from the frames that decode soundly,
// through "temp.taf", with a ring frame of its own. Refused when no frame
// is sound, or when there are more frames than an animation may have.
// The decoding runs in last_frame and work_frame, which the caller clears.
Opened take_opened_file(bool trust_header) {
    if (fliheader.frame_count > MAX_FRAMES) return Opened::Refused;
    fliheader.frame1_off = FLI_HEAD_SIZE;
    // A work file left by a run that was killed may hold more frames than
    // its header had been told of: every frame there counts.
    if (!trust_header) fliheader.size = 0;
    if (fliheader.frame_count == 0 && trust_header) {
        fliheader.size = FLI_HEAD_SIZE;
        fliheader.flags = FLI_FINISHED;
        wrapped = 1;
        return Opened::Whole;
    }
    Fli_scan scan;
    if (fli_scan(outfile, &fliheader, last_frame, work_frame, &scan) < 0 || scan.sound == 0 ||
        scan.sound > MAX_FRAMES)
        return Opened::Refused;
    if (scan.ring && !scan.lax && scan.sound == fliheader.frame_count) {
        fliheader.size = scan.end;
        // Finished as our own files are, whatever flags the other writer set.
        fliheader.flags = FLI_FINISHED;
        wrapped = 1;
        return Opened::Whole;
    }
    const uint16_t promised = fliheader.frame_count;
    const std::string anim = WorkFile("anim.taf"), temp = WorkFile("temp.taf");
    const Jfile out = dos_create(temp.c_str());
    Fli_head head;
    const int err = out < 0 ? AA_ERR_CANTMAKE
                            : fli_recode(outfile, scan.sound, fliheader.speed, out, &head, last_frame, work_frame);
    dos_close(out);
    close_work_file();
    if (err < 0 || std::rename(temp.c_str(), anim.c_str()) != 0) {
        std::remove(temp.c_str());
        return Opened::Refused;
    }
    outfile = fli_open(anim.c_str(), &fliheader);
    if (outfile < 0) {
        outfile = -1;
        return Opened::Refused;
    }
    AdoptWorkFile();
    wrapped = 1;
    return scan.sound < promised ? Opened::Repaired : Opened::Whole;
}

// The copied work file opened and taken as the animation (take_opened_file);
// refused, the work file is closed.
Opened open_work_file(bool trust_header) {
    DropFrameCache();   // the work file is the loaded file now
    outfile = fli_open(WorkFile("anim.taf").c_str(), &fliheader);
    Opened opened = Opened::Refused;
    if (outfile < 0) {
        outfile = -1;
    } else {
        AdoptWorkFile();
        opened = take_opened_file(trust_header);
    }
    // Frame 1 is read from the start of the chain.
    if (opened != Opened::Refused && dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET) != fliheader.frame1_off)
        opened = Opened::Refused;
    if (opened == Opened::Refused && outfile >= 0) close_work_file();
    if (opened != Opened::Refused) FillFrameCache();   // every later step or jump starts near its frame
    return opened;
}

// Frame 1 of the opened animation on the display; its palette becomes the
// one the resets go back to.
void show_frame_one() {
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
    aa_clear_screen(work_frame);
    std::memset(work_frame->cmap, 0, FLI_COLORS_SIZE);
    crnt_frame = 0;
    crnt_frame = SetFrame(1, 1);
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    SetInterfaceColors();
}

uint8_t header_on_disk[FLI_HEAD_SIZE];   // the work file's header as last written by SyncWorkHeader

}  // namespace

// ---- the work file between commands -------------------------------------------------

void SyncWorkHeader() {
    if (outfile < 0) return;
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(&fliheader, bytes);
    if (std::memcmp(bytes, header_on_disk, FLI_HEAD_SIZE) == 0) return;
    // The position stays where the navigation keeps it.
    if (dos_pwrite(outfile, bytes, FLI_HEAD_SIZE, 0)) std::memcpy(header_on_disk, bytes, FLI_HEAD_SIZE);
}

int RecoverAnimation(const char *anim, const char *journal, const char *scratch) {
    close_work_file();
    // The bytes in the order the journal gives, as the run that left them saw them.
    const Jfile left = dos_open_journaled(anim, journal);
    const bool copied = left >= 0 && CopyHandleSafely(left, dos_size(left), WorkFile("anim.taf").c_str()) == 0;
    dos_close(left);
    if (!copied || open_work_file(false) == Opened::Refused) {
        EmptyAnimation();
        return 1;
    }
    // The scratch picture comes too when its file is whole.
    struct stat st;
    if (ScratchFile && stat(scratch, &st) == 0 && st.st_size == FLI_COLORS_SIZE + SCREEN_BYTES) {
        if (FILE *f = std::fopen(scratch, "rb")) {
            std::vector<uint8_t> bytes(size_t(st.st_size));
            if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fseek(ScratchFile, 0, SEEK_SET) == 0 &&
                std::fwrite(bytes.data(), 1, bytes.size(), ScratchFile) == bytes.size())
                std::fflush(ScratchFile);
            std::fclose(f);
        }
    }
    std::strcpy(filebuff, "UNTITLED");
    std::strcpy(savefilebuff, "UNTITLED");
    show_frame_one();
    set_speed_slider();
    fli_modified = 1;   // nothing of it is saved anywhere
    frame_modified = 0;
    return 0;
}

// ---- the panel -----------------------------------------------------------------------

int16_t MakeFilesPanel() {
    FilesPanel = MakePanel(210, 97, 85, 101, 2, "FLIC", MODAL_PANEL, FilesInit, nullptr, nullptr, HandCursor);
    if (!FilesPanel) return 0;
    if (!MakeControl(FilesPanel, nullptr, nullptr, 9, 15, 67, 11, 0, NAME_BUFF_SIZE - 1, 0, nullptr, savefilebuff,
                     1, TEXT_FIELD, 0, 0))
        return 0;
    const ButtonSpec buttons[] = {
        {"BROWSE", 9, 28, 67, PUSH_BUTTON, 0, AnimBrowseRoutine, nullptr, nullptr},
        {"LOAD", 9, 41, 67, PUSH_BUTTON, 0, AnimOpenRoutine, nullptr, nullptr},
        {"SAVE", 9, 54, 67, PUSH_BUTTON, 0, AnimSaveRoutine, nullptr, nullptr},
        {"RESET FLIC", 9, 67, 67, PUSH_BUTTON, 0, ResetFlicRoutine, nullptr, nullptr},
        {"RESET ALL", 9, 80, 67, PUSH_BUTTON, 0, ResetAllRoutine, nullptr, nullptr},
    };
    return MakeButtons(FilesPanel, buttons);
}

void DestroyFilesPanel() {
    DestroyPanel(FilesPanel);
    FilesPanel = nullptr;
}

void FilesInit() {
    const int16_t x = PanelULX(FilesPanel), y = PanelULY(FilesPanel);
    MakeRect(int16_t(x + 6), int16_t(y + 12), int16_t(x + 78), int16_t(y + 94), 1, 0);
}

void AnimRoutine() {
    std::memcpy(savefilebuff, filebuff, NAME_BUFF_SIZE);
    savefilebuff[NAME_BUFF_SIZE - 1] = 0;
    PanelHandler(FilesPanel);
    if (chdir(defpath) != 0) { /* the start directory is gone; the work files do not depend on it */ }
}

void AnimBrowseRoutine() {
    BrowseFiles("FLI");
    MouseOff();
    RedrawPanel(FilesPanel);
    MouseOn();
}

// ---- open ----------------------------------------------------------------------------

void AnimOpenRoutine() {
    const int16_t c = crnt_frame;
    make_filename();
    const std::string source = FindUserFile(sourcepath, filename);
    if (source.empty()) {
        MessagePanel(filename, "DOES NOT EXIST", 0);
        return;
    }
    if (fliheader.frame_count > 0 && !MessagePanel("DISCARD", "CURRENT ANIMATION ?", 0)) return;

    MouseOff();
    ClearPanels();
    DisplayNotice("LOADING", filename);
    // The current speed goes into the work file, which goes on when the copy fails.
    (void)write_header();   // the speed is kept only when it can be
    const std::string anim = WorkFile("anim.taf");

    // The copy becomes the work file, or the user is told why it did not.
    // It takes the work file's name only once complete: until then the
    // animation being edited stays open, and goes on when the copy fails.
    Opened opened = Opened::Refused;
    errno = 0;
    const bool copied = CopyFileSafely(source.c_str(), anim.c_str()) == 0;
    // A copy that found no room in the work folder is not the file's fault.
    const bool no_room = !copied && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG);
    if (copied) {
        close_work_file();
        opened = open_work_file(true);
    }
    const char *failure = no_room                      ? "WORK FOLDER FULL"
                          : !copied                    ? "ERROR ACCESSING"
                          : opened == Opened::Refused ? "ERROR OPENING"
                                                       : nullptr;

    if (!failure) {
        std::memcpy(filebuff, savefilebuff, NAME_BUFF_SIZE);
        RemoveNotice();
        show_frame_one();
    } else {
        RemoveNotice();
        MouseOn();
        MessagePanel(failure, filename, 0);
        MouseOff();
        if (!copied) {
            // The animation being edited is still in the work file: back to frame c.
            // Ignored: the frame search that follows reports a bad position.
            (void)dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET);
            if (fliheader.frame_count > 0) {
                crnt_frame = 0;
                crnt_frame = SetFrame(c, 1);
            }
        } else {
            EmptyAnimation();   // as after RESET FLIC
        }
    }
    RestorePanels();
    MouseOn();
    set_speed_slider();
    // Frames were dropped: the animation is no longer what the file holds.
    fli_modified = opened == Opened::Repaired ? 1 : 0;
    frame_modified = 0;
}

// ---- save ----------------------------------------------------------------------------

void AnimSaveRoutine() {
    std::memcpy(filebuff, savefilebuff, NAME_BUFF_SIZE);
    make_filename();
    // A file of the name in any case is the one replaced, so that a later
    // LOAD does not find two.
    const std::string existing = FindUserFile(sourcepath, filename);
    const std::string target = existing.empty() ? JoinSourcePath(sourcepath, filename) : existing;
    std::snprintf(question, sizeof question, "%s ?", filename);
    if (!MessagePanel(existing.empty() ? "SAVE" : "OVERWRITE", question, 0)) return;

    MouseOff();
    ClearPanels();
    DisplayNotice("SAVING", filename);
    const int16_t c = crnt_frame;
    // Frame c is kept, so that it is shown again afterwards without a decode.
    RememberFrame();
    bool ok = true;
    if (!wrapped) {
        crnt_frame = SetFrame(int16_t(fliheader.frame_count), 0);
        const int32_t chain_end = dos_tell(outfile);
        if (fli_end(outfile, &fliheader, last_frame, work_frame) < 0)
            ok = false;   // not finished: nothing is copied, and the next save tries again
        else
            wrapped = 1;
        // Back behind the last frame, which last_frame still holds.
        (void)dos_seek(outfile, chain_end, DOS_SEEK_SET);   // a failure shows at the next read
    }
    // Where the navigation state stands; the reopened file goes on from there.
    const int32_t here = dos_tell(outfile);
    // The header again, so that the current speed is stored.
    if (ok && write_header() != 0) ok = false;
    // Only the finished file: bytes a shorter rewrite left behind it stay out.
    if (ok && CopyHandleSafely(outfile, fliheader.size, target.c_str()) != 0) ok = false;
    if (!ok) {
        RemoveNotice();
        MouseOn();
        MessagePanel("ERROR SAVING", filename, 0);
        MouseOff();
    }

    (void)dos_seek(outfile, here, DOS_SEEK_SET);   // a failure shows at the next read
    if (ok) RemoveNotice();
    if (fliheader.frame_count > 0)
        crnt_frame = SetFrame(c, 1);
    else
        crnt_frame = 1;
    RestorePanels();
    // A failed save leaves the animation unsaved, so leaving still asks.
    if (ok) fli_modified = 0;
    frame_modified = 0;
    MouseOn();
}
