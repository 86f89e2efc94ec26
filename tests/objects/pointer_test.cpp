// Every object command, on each of its ways out (done, refused before it
// starts, refused by a buffer file, cancelled), leaves the pointer's hide
// count as it found it. The commands run with the pointer hidden once by
// the caller, so that a show too many lowers the count instead of being
// lost at zero.
#include <cstdio>
#include <functional>
#include <string>

#include "core/state.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "objects_fixture.h"
#include "platform/platform.h"
#include "store/navigation.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// The count is read out of a saved copy of the driver's state.
int hide_level() {
    MouseDriverState state;
    mouse_save_state(&state);
    return state.hide_level;
}

class Pointer : public ObjectsTest {};

// Each case runs on a freshly opened fixture with its own script, an object defined and the work
// frame parked; the count must be 1 both before and after the command.
TEST_F(Pointer, EveryObjectCommandLeavesTheHideCountAsItFoundIt) {
    // Enter answers the message a refused command puts up; the key check at the end of the loop
    // shows that it was taken.
    const std::string answer = "wait 1\nkey Enter\nwait 1\n";
    const struct {
        const char *name;
        std::string script;
        std::function<void()> run;   // with the object defined
    } cases[] = {
        {"< without frames", answer, [] { ObjPrevRoutine(); }},
        {"> between frames", "",
         [] {
             // Two frames are shot, then frame 1 is made current again, so that > has a following
             // frame to step to.
             shoot_new(1);
             crnt_frame = SetFrame(2, 1);
             shoot_new(2);
             crnt_frame = SetFrame(1, 1);
             ParkWorkFrame();
             ObjNextRoutine();
         }},
        {"ROTATE by nothing", "",
         [] {
             rotate_step = 0;
             RotateObjRoutine();
         }},
        {"ROTATE", "",
         [] {
             rotate_step = 90;
             RotateObjRoutine();
         }},
        {"SQUEEZE", "", [] { SqueezeObjRoutine(); }},
        {"SQUEEZE refused by its slot", answer,
         [] {
             // 1 - OrigObjIndex is the other slot: with index 0 it is slot 1, orgobj.002. The
             // stream is put back when ro goes out of scope, before the count is checked.
             const ReadOnly ro(&OrigObjFiles[1 - OrigObjIndex], OrigObjIndex ? "orgobj.001" : "orgobj.002");
             SqueezeObjRoutine();
         }},
        {"UNDO", "", [] { UndoObjRoutine(); }},
        {"RESTORE", "", [] { RestoreObjRoutine(); }},
        {"GET", choose(10, 10, 30, 20), [] { GetObjRoutine(); }},
        {"GET cancelled", "wait 1\nrclick 50 50\n", [] { GetObjRoutine(); }},
        {"GET refused by the source file", choose(10, 10, 30, 20) + answer,
         [] {
             // The rectangle is chosen before the refusal, so the script carries the two clicks
             // first and then the Enter for the message.
             const ReadOnly ro(&ObjBufFile, "objfile.001");
             GetObjRoutine();
         }},
        {"PUT", "wait 1\nmove 40 50\nwait 1\nmove 300 190\nwait 1\nclick 300 190\nwait 1\n",
         [] { PutObjRoutine(); }},
        {"PUT cancelled", "wait 1\nmove 40 50\nwait 1\nmove 100 120\nwait 2\nrclick 100 120\nwait 1\n",
         [] { PutObjRoutine(); }},
        {"SHOOT", "",
         [] {
             frame_modified = 1;
             ObjShootRoutine();
         }},
        {"SHOOT of an unchanged frame, cancelled", "wait 1\nkey Esc\nwait 1\n",
         [] {
             // With the flag at 0 SHOOT asks first, and the Esc in the script declines; the case
             // above sets it to 1 and needs no answer.
             frame_modified = 0;
             ObjShootRoutine();
         }},
        {"REBOUND", "",
         [] {
             shoot_new(1);
             crnt_frame = SetFrame(2, 1);
             shoot_new(2);
             ReboundRoutine();
         }},
        {"OBJECTS", "wait 1\nkey Esc\nwait 1\n", [] { ObjectsRoutine(); }},
        {"a static panel refused by PanelHandler", "",
         [] {
             Panel *p = MakePanel(10, 10, 40, 20, 1, "", STATIC_PANEL, nullptr, nullptr, nullptr, nullptr);
             EXPECT_EQ(PanelHandler(p), 1);
             DestroyPanel(p);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.script);
        ASSERT_FALSE(HasFatalFailure());
        define_object(asymmetric(15, 9));
        ParkWorkFrame();
        MouseOff();
        ASSERT_EQ(hide_level(), 1);
        c.run();
        EXPECT_EQ(hide_level(), 1);
        EXPECT_FALSE(key_still_waiting());
        MouseOn();
        // Called by hand because open runs again for the next case; gtest calls it once more after
        // the test body ends.
        TearDown();
    }
}

}  // namespace
