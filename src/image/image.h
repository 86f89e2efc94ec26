// The image subsystem: the FRAME panel with the whole-picture effects, the
// PCX panel that imports and exports PCX pictures, and the raster transforms
// the objects share.
#pragma once

#include <cstdint>

struct Panel;
struct Control;

// ---- the FRAME and PCX panels -------------------------------------------------------

extern Control *PixelSlider;  // shows PixelBlock - 1

// Builds both panels at start-up. DestroyImagePanel at shut-down; nothing
// when not made.
void MakeImagePanel();
void DestroyImagePanel();
// PanelHandler on the FRAME panel.
void ImageRoutine();
// LOAD PCX: the named file's picture and palette replace the frame's
// (larger pictures reduced after a question), undoable; a file that cannot
// be read is refused with its message and nothing changes.
void LoadPCXFile();
// A PNG or GIF picture given from outside (celorama FILE, a drop), by the
// name in the PCX panel's field, opened as LOAD PCX opens a PCX: the picture
// (an animation's first frame) at the top left of the frame, the rest
// colour 0, a larger one reduced by LOAD PCX's steps after its question;
// an indexed picture keeps its palette, any other is reduced to one of 256
// colours at most (its own colours when it has no more). Refused pictures
// get LOAD PCX's messages and nothing changes.
void LoadPngPicture();
void LoadGifPicture();
// SAVE PCX: the frame as a 320 x 200 PCX file after "SAVE" or "OVERWRITE";
// the file is replaced only once the new one is complete.
void SavePCXFile();
// DELETE asks "DELETE FRAME" / "c ?", then removes the current frame c; the
// frame that followed becomes frame c (after the last frame, the new last
// frame is current; after the only frame, the scratch frame of the empty
// animation). On the scratch frame it only says "CANNOT DELETE" / "SCRATCH
// FRAME".
void DeleteFrame();
// INSERT puts a new frame in front of the current frame c without a
// question: the new frame, prepared by the background setting, becomes
// frame c and is current; the old frame c and all behind it move one place
// on. On the scratch frame it shoots the scratch frame and makes it current.
// Either says "ERROR" and why when the work file could not be rebuilt.
void InsertFrame();
// The effects with their bracket (panels down, undo picture, frame marked
// as changed).
void HFlipFrame();
void VFlipFrame();
void BMapRoutine();
void LMirrorRoutine();
void RMirrorRoutine();
void PixelateRoutine();
void SkewRoutine();
// ERASE of the edit panel: the picture becomes colour 0 everywhere, the
// picture before it kept as the undo picture; the open panels come back on top.
void EraseRoutine();
// RESET ALL: the source directory back to the start directory, the PCX
// name back to "UNTITLED".
void ResetImage();

// ---- raster transforms --------------------------------------------------------
//
// Pictures are image blocks: 16-bit width - 1, 16-bit height - 1, then the
// pixels row by row. Routines taking "pixels" take the address just past the
// 4-byte header, the others the header's. Colour 0 is transparent.

// Resampling runs of source_length elements onto destination_length. Squeeze
// (shrinking): each destination element keeps the last non-zero source
// element that fell on it, 0 when there was none. Stretch (growing): each
// destination element copies the source element it falls on. Column runs
// step through memory by the given number of bytes.
void SqueezeRow(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t destination_length);
void StretchRow(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t destination_length);
void SqueezeCol(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t source_step,
                int16_t destination_length, int16_t destination_step);
void StretchCol(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t source_step,
                int16_t destination_length, int16_t destination_step);
// Resamples the source block's picture into the destination block's pixels,
// rows at the destination stride; both blocks are whole-screen buffers (a
// 64000-byte pixel area each). The source pixels are left holding the
// horizontally resampled intermediate; headers are not touched. Sizes that
// do not fit a pixel area leave both alone.
void SizeImage(uint8_t *source, uint8_t *destination, int16_t source_width, int16_t source_height,
               int16_t source_stride, int16_t destination_width, int16_t destination_height,
               int16_t destination_stride);
// Turns the packed picture clockwise on the screen by degrees (360 and more
// are reduced first) into destination, packed at its new width, nearest
// neighbour; points from outside the picture are 0. The new size, at most
// 320 x 200, replaces width and height.
void RotateImage(const uint8_t *source, uint8_t *destination, int16_t *width, int16_t *height, int16_t degrees);
// Flip the block top-to-bottom / left-to-right in place; image_buffer is the
// scratch (left cleared apart from the flipped pixels).
void VFlip(uint8_t *block);
void HFlip(uint8_t *block);
// Over the 64000 pixels: Overlay puts every non-zero source pixel onto the
// destination; Underlay fills only the destination's 0 pixels from the source.
void Overlay(uint8_t *destination, const uint8_t *source);
void Underlay(uint8_t *destination, const uint8_t *source);

// ---- whole-screen effects (the picture before each is the undo picture) ----------

extern int16_t PixelBlock;   // pixelation square size, 1..50

// The picture's rows 0..180 wrapped onto the disc of radius 90 around
// (160, 100); everything outside it 0.
void BMap();
// The left half mirrored onto the right; the right half onto the left.
void MirrorLeft();
void MirrorRight();
// Every PixelBlock x PixelBlock square takes the colour of its top-left pixel.
void Pixelate();
// Zig-zag shear of amplitude n (1 at first; Left and Right arrows 1..50, the
// value shown top left); Enter or a mouse button keeps it, Esc puts the
// picture back.
void Skew();
