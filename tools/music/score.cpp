// The arrangement of the Velmora soundtrack, section by section, in the order
// the show plays its scenes.
#include "tools/music/score.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "tools/music/synth.h"

namespace music {

namespace {

// Row grid: bar b, row r (16 rows per bar, 4 per beat) from an origin.
struct Grid {
  // Start of bar 0 in milliseconds from the beginning of the piece.
  double originMs;
  double rowMs;
  // Turns a musical position into a sample frame. Fractions of rows are allowed, which the swing
  // hats and the fast end of the snare rolls use. With rows of 125 ms from origin 0, bar 4 row 8
  // is row 72, or 9000 ms, hence frame 9 * kRate. Each position is computed from the origin, so
  // rounding errors do not add up along the piece.
  int64_t At(double bar, double row = 0.0) const {
    return std::llround((originMs + (bar * 16.0 + row) * rowMs) * kRate / 1000.0);
  }
  // A duration in frames, without the origin. Use At for positions and this for lengths.
  int64_t Rows(double rows) const { return std::llround(rows * rowMs * kRate / 1000.0); }
};
constexpr Grid kFast{0.0, kRowMsFast};
// Starts at the tempo change, so the slow part counts its bars from 0 again.
constexpr Grid kSlow{kTempoChangeMs, kRowMsSlow};

// A root with its chord tones, independent of octave; VoicingBase and BassRoot choose the
// register.
struct Chord {
  int root;  // pitch class, C = 0
  // Semitones above the root, rising from 0. {0, 3, 7} is a minor triad and {0, 4, 7} a major one;
  // a fourth value adds the seventh, a fifth the ninth.
  std::vector<int> intervals;
};
using Progression = std::vector<Chord>;

const Chord kAm{9, {0, 3, 7}}, kF{5, {0, 4, 7}}, kC{0, {0, 4, 7}}, kG{7, {0, 4, 7}};
const Chord kEm{4, {0, 3, 7}}, kDm{2, {0, 3, 7}}, kE{4, {0, 4, 7}};
const Chord kAm7{9, {0, 3, 7, 10}}, kDm7{2, {0, 3, 7, 10}}, kEm7{4, {0, 3, 7, 10}}, kE7{4, {0, 4, 7, 10}};
const Chord kFmaj7{5, {0, 4, 7, 11}}, kCmaj7{0, {0, 4, 7, 11}}, kAm9{9, {0, 3, 7, 10, 14}};

// Lowest chord tone of the pad voicing, between E3 and D#4.
int VoicingBase(const Chord& chord) {
  // Roots C to D# would fall below E3 and move up an octave: C goes from 48 to 60, while E stays
  // at 52 and A at 57. Keeping the bases within 52 to 63 avoids wide leaps when the chord changes.
  const int base = 48 + chord.root;
  return base < 52 ? base + 12 : base;
}

// A triad gets its root doubled an octave up, so it has four voices like a seventh chord: Am
// becomes 57, 60, 64, 69. A ninth chord keeps its five.
std::vector<int> Voicing(const Chord& chord) {
  std::vector<int> notes;
  const int base = VoicingBase(chord);
  for (int interval : chord.intervals) notes.push_back(base + interval);
  if (chord.intervals.size() == 3) notes.push_back(base + 12);
  return notes;
}

// Bass root between E1 and D#2.
int BassRoot(const Chord& chord) { return 28 + (chord.root + 8) % 12; }

// Step of an arpeggio climbing through the chord an octave above the pad.
int ArpNote(const Chord& chord, int step) {
  // Steps beyond the last chord tone start over an octave higher. For Am, step 2 is 57 + 12 + 7 =
  // 76 and step 3 is 57 + 12 + 0 + 12 = 81. Steps must not be negative.
  const int count = static_cast<int>(chord.intervals.size());
  return VoicingBase(chord) + 12 + chord.intervals[step % count] + 12 * (step / count);
}

struct Note {
  double row;  // from the start of the phrase
  // In rows, so 4 is one beat. It may reach past the end of the bar.
  double length;
  // A note number in semitones, 60 being middle C, as in the enums below.
  int pitch;
};
using Phrase = std::vector<Note>;

// A phrase written bar by bar, rows counted within each bar.
Phrase Bars(std::initializer_list<std::initializer_list<Note>> bars) {
  // Shifts each note by 16 rows per preceding bar: row 3 of the third bar becomes row 35. An empty
  // bar in the list still counts and leaves a silent bar.
  Phrase phrase;
  int bar = 0;
  for (const auto& notes : bars) {
    for (Note note : notes) {
      note.row += 16.0 * bar;
      phrase.push_back(note);
    }
    ++bar;
  }
  return phrase;
}

Phrase FirstBars(const Phrase& phrase, int bars) {
  Phrase part;
  // Selects by where a note starts; a note that begins before the cut keeps its full length and
  // may ring past it.
  for (const Note& note : phrase)
    if (note.row < 16.0 * bars) part.push_back(note);
  return part;
}

// Note names used by the themes.
enum : int { B4 = 71, C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79, Gs5 = 80, A5 = 81, B5 = 83 };
enum : int { C6 = 84, D6 = 86, E6 = 88, A4 = 69, E4 = 64, A6 = 93 };

// Main theme over Am F C G.
const Phrase kThemeA = Bars({
    {{0, 3, E5}, {3, 3, A5}, {6, 2, E5}, {8, 3, C6}, {11, 3, B5}, {14, 2, A5}},
    {{0, 3, A5}, {3, 3, F5}, {6, 2, C5}, {8, 3, F5}, {11, 3, E5}, {14, 2, F5}},
    {{0, 3, G5}, {3, 3, E5}, {6, 2, C5}, {8, 3, G5}, {11, 3, A5}, {14, 2, G5}},
    {{0, 3, D5}, {3, 3, G5}, {6, 2, B4}, {8, 4, D5}, {12, 4, G5}},
    {{0, 3, E5}, {3, 3, A5}, {6, 2, E5}, {8, 3, C6}, {11, 3, B5}, {14, 2, A5}},
    {{0, 3, A5}, {3, 3, F5}, {6, 2, C5}, {8, 3, F5}, {11, 3, E5}, {14, 2, F5}},
    {{0, 3, G5}, {3, 3, E5}, {6, 2, G5}, {8, 4, C6}, {12, 4, B5}},
    {{0, 8, B5}, {8, 2, A5}, {10, 2, G5}, {12, 4, B5}},
});

// Second theme over F G Em Am.
const Phrase kThemeB = Bars({
    {{0, 6, C6}, {6, 2, A5}, {8, 4, F5}, {12, 4, A5}},
    {{0, 6, B5}, {6, 2, G5}, {8, 4, D5}, {12, 4, G5}},
    {{0, 4, G5}, {4, 4, E5}, {8, 6, B5}, {14, 2, A5}},
    {{0, 8, A5}, {8, 4, E5}, {12, 4, C6}},
    {{0, 6, C6}, {6, 2, D6}, {8, 4, C6}, {12, 4, A5}},
    {{0, 6, B5}, {6, 2, C6}, {8, 4, D6}, {12, 4, B5}},
    {{0, 4, G5}, {4, 4, B5}, {8, 8, E6}},
    {{0, 3, E6}, {3, 3, C6}, {6, 10, A5}},
});

// Breakdown line over Dm F C E.
const Phrase kThemeBreak = Bars({
    {{0, 8, F5}, {8, 8, A5}},
    {{0, 12, C6}, {12, 4, A5}},
    {{0, 8, G5}, {8, 8, E5}},
    {{0, 12, Gs5}, {12, 4, B5}},
    {{0, 8, A5}, {8, 8, D6}},
    {{0, 8, C6}, {8, 8, F5}},
    {{0, 8, E5}, {8, 8, G5}},
    {{0, 16, Gs5}},
});

// Dreamy line over Fmaj7 Em7 Dm7 Am.
const Phrase kThemeBlur = Bars({
    {{0, 4, E5}, {4, 4, A5}, {8, 8, C6}},
    {{0, 4, D5}, {4, 4, G5}, {8, 8, B5}},
    {{0, 4, C5}, {4, 4, F5}, {8, 8, A5}},
    {{0, 8, E5}, {8, 4, D5}, {12, 4, C5}},
    {{0, 4, E5}, {4, 4, A5}, {8, 4, C6}, {12, 4, E6}},
    {{0, 8, D6}, {8, 8, B5}},
    {{0, 4, A5}, {4, 4, F5}, {8, 8, C6}},
    {{0, 16, A5}},
});

// Greetings theme at the slow tempo over Am7 Dm7 G Cmaj7 Fmaj7 Em7 Dm7 E7.
const Phrase kThemeC = Bars({
    {{0, 2, E5}, {2, 2, G5}, {4, 6, A5}, {10, 2, G5}, {12, 4, E5}},
    {{0, 2, F5}, {2, 2, A5}, {4, 6, C6}, {10, 2, A5}, {12, 4, F5}},
    {{0, 2, D5}, {2, 2, G5}, {4, 6, B5}, {10, 2, A5}, {12, 4, G5}},
    {{0, 4, E5}, {4, 4, G5}, {8, 8, B5}},
    {{0, 2, A5}, {2, 2, C6}, {4, 6, E6}, {10, 2, C6}, {12, 4, A5}},
    {{0, 2, G5}, {2, 2, B5}, {4, 6, D6}, {10, 2, B5}, {12, 4, G5}},
    {{0, 4, F5}, {4, 4, A5}, {8, 4, C6}, {12, 4, D6}},
    {{0, 6, Gs5}, {6, 2, B5}, {8, 4, D6}, {12, 4, E6}},
});

// The style picks the rows, levels and open hits in Arranger::Hats.
enum class HatStyle { kEighths, kSixteenths, kOffbeatOpen, kSwing };
// The style picks the rhythm in Arranger::Bass; the pitches come from the chord of the bar.
enum class BassStyle { kLong, kOffbeat, kRolling, kHalf, kGroove };

const LeadPatch kBrightLead{};
const LeadPatch kSoftLead{1500.0f, 900.0f, 0.03f, 0.3f, 0.28f, 0.07f};
const LeadPatch kGrooveLead{2000.0f, 1600.0f, 0.01f, 0.16f, 0.2f, 0.08f};
const BassPatch kDarkBass{110.0f, 320.0f, 0.25f, 0.7f, 1.2f};
const BassPatch kDriveBass{170.0f, 1100.0f, 0.1f, 1.0f, 1.8f};
const BassPatch kFunkBass{240.0f, 1500.0f, 0.08f, 1.2f, 1.6f};

// Turns patterns into sounds placed in one shared mixer. Every method takes a grid, and most take
// a first bar and a bar count, so bars 10 and 16 cover 10 to 25. Positions do not depend on the
// order of calls, but Jitter draws from a single generator, so adding or moving a jittered part
// changes the slight level variations of those after it.
class Arranger {
 public:
  // The fixed seed makes every rendering use the same variations.
  explicit Arranger(Mixer& mixer) : mixer_(mixer), humanize_(0xC0FFEE11u) {}

  // Adds the kick and, at the same frame, a duck in the mix that makes room for it. A duck of 0
  // leaves the rest of the mix alone.
  void Kick(const Grid& grid, double bar, double row, float velocity, float duck) {
    const int64_t at = grid.At(bar, row);
    mixer_.Add(MakeKick(at, velocity));
    if (duck > 0.0f) mixer_.Duck(at, duck);
  }

  void FourOnFloor(const Grid& grid, int bar0, int bars, float velocity, float duck = 0.6f) {
    for (int bar = bar0; bar < bar0 + bars; ++bar)
      for (int row = 0; row < 16; row += 4) Kick(grid, bar, row, velocity, duck);
  }

  void Backbeat(const Grid& grid, int bar0, int bars, float velocity, bool snare, bool clap) {
    for (int bar = bar0; bar < bar0 + bars; ++bar) {
      // Rows 4 and 12 are beats two and four. Snare and clap each draw their own variation, so
      // their balance shifts a little from hit to hit.
      for (int row : {4, 12}) {
        if (snare) mixer_.Add(MakeSnare(grid.At(bar, row), velocity * Jitter(), 0.18f));
        if (clap) mixer_.Add(MakeClap(grid.At(bar, row), velocity * 0.8f * Jitter()));
      }
    }
  }

  // Kick on the first beat and just before the third, snare on the third: half the pace.
  void HalfTime(const Grid& grid, int bar0, int bars) {
    // The snare falls on row 8 only, once per bar instead of twice. The second, softer kick on row
    // 10 follows it by half a beat.
    for (int bar = bar0; bar < bar0 + bars; ++bar) {
      Kick(grid, bar, 0, 0.95f, 0.5f);
      Kick(grid, bar, 10, 0.7f, 0.35f);
      mixer_.Add(MakeSnare(grid.At(bar, 8), 0.85f, 0.55f));
    }
  }

  // Syncopated kick and backbeat for the slow part, with ghost notes on odd bars.
  void Groove(const Grid& grid, int bar0, int bars) {
    for (int bar = bar0; bar < bar0 + bars; ++bar) {
      Kick(grid, bar, 0, 1.0f, 0.45f);
      Kick(grid, bar, 7, 0.75f, 0.3f);
      Kick(grid, bar, 10, 0.9f, 0.4f);
      mixer_.Add(MakeSnare(grid.At(bar, 4), 0.85f * Jitter(), 0.22f));
      mixer_.Add(MakeSnare(grid.At(bar, 12), 0.85f * Jitter(), 0.22f));
      // Tests the bar's number on the grid, not its place in the section. Both grooves here start
      // on an even bar, so the extra notes close each pair of bars.
      if (bar % 2 == 1) {
        Kick(grid, bar, 14, 0.5f, 0.2f);
        mixer_.Add(MakeSnare(grid.At(bar, 15), 0.2f, 0.1f));
      }
    }
  }

  // Walks all 16 rows and lets the style set the level, the timing and whether the hat is open. A
  // level left at 0 means no hit on that row.
  void Hats(const Grid& grid, int bar0, int bars, HatStyle style, float velocity) {
    for (int bar = bar0; bar < bar0 + bars; ++bar) {
      for (int row = 0; row < 16; ++row) {
        // Rows 2, 6, 10 and 14, halfway between the beats.
        const bool offbeat = row % 4 == 2;
        double at = row;
        float level = 0.0f;
        bool open = false;
        switch (style) {
          case HatStyle::kEighths:
            // Odd rows keep level 0 and stay silent, which leaves eight hits per bar.
            if (row % 2 == 0) level = offbeat ? 1.0f : 0.55f;
            break;
          case HatStyle::kSixteenths:
            level = offbeat ? 1.0f : (row % 2 == 0 ? 0.6f : 0.4f);
            break;
          case HatStyle::kOffbeatOpen:
            open = offbeat;
            level = offbeat ? 0.9f : (row % 2 == 0 ? 0.45f : 0.3f);
            break;
          case HatStyle::kSwing:
            // Delays every second sixteenth by 0.22 of a row, about 27 ms at 125 ms per row, for
            // the shuffled feel.
            if (row % 2 == 1) at += 0.22;
            // One open hat near the end of every odd bar leads into the next pair.
            open = row == 14 && bar % 2 == 1;
            level = row % 2 == 0 ? 0.8f : 0.45f;
            break;
        }
        if (level > 0.0f)
          mixer_.Add(MakeHat(grid.At(bar, at), velocity * level * Jitter(), open, row % 2 ? 0.3f : 0.15f));
      }
    }
  }

  // Snares speeding up from quarters to 32nds and growing louder.
  void SnareRoll(const Grid& grid, int bar0, int bars, float from, float to) {
    // The roll's length in rows; the position within it decides both the level and the spacing.
    const double total = 16.0 * bars;
    double row = 0.0;
    while (row < total) {
      const double x = row / total;
      mixer_.Add(MakeSnare(grid.At(bar0, row), from + (to - from) * static_cast<float>(x), 0.2f));
      // The gap halves at a quarter, at a half and at seven eighths of the roll. Over one bar the
      // hits fall on rows 0, 4, 6, 8, then each row up to 14, then 14.5, 15 and 15.5: thirteen in
      // all. The last starts just short of the end, so the level comes close to `to` without
      // reaching it: from 0.2 to 0.8 it ends at about 0.78.
      row += x < 0.25 ? 4.0 : x < 0.5 ? 2.0 : x < 0.875 ? 1.0 : 0.5;
    }
  }

  // Four sixteenth snares on the last beat of a bar.
  void Fill(const Grid& grid, int bar) {
    // The levels rise through 0.45, 0.55, 0.65 and 0.75 towards the next downbeat.
    for (int row = 12; row < 16; ++row) mixer_.Add(MakeSnare(grid.At(bar, row), 0.45f + 0.1f * (row - 12), 0.2f));
  }

  // Marks the start of a section. An impact of 0 gives the cymbal alone, for accents inside a
  // section.
  void Crash(const Grid& grid, int bar, float velocity, float impact) {
    mixer_.Add(MakeCrash(grid.At(bar), velocity));
    if (impact > 0.0f) mixer_.Add(MakeImpact(grid.At(bar), impact));
  }

  void Riser(const Grid& grid, int bar0, int bars, float velocity) {
    // Lasts exactly the given bars, so it ends on the downbeat after them, where the sections
    // place their crash.
    mixer_.Add(MakeRiser(grid.At(bar0), grid.Rows(16.0 * bars), velocity));
  }

  // One pad chord per bar, the cutoff moving from `cutoff` to `cutoffTo` over the section.
  void Pads(const Grid& grid, int bar0, int bars, const Progression& chords, PadPatch patch, float velocity,
            float cutoffTo) {
    // patch is passed by value, so changing its cutoff per bar does not touch the caller's copy.
    const float cutoffFrom = patch.cutoff;
    for (int i = 0; i < bars; ++i) {
      // Divides by the number of bars, so the last bar is one step short of the target. From 700
      // to 1900 over eight bars, the eighth gets 700 + 1200 * 7 / 8 = 1750.
      patch.cutoff = cutoffFrom + (cutoffTo - cutoffFrom) * static_cast<float>(i) / static_cast<float>(bars);
      // Chords are counted from the start of the call and repeat when they run out. A part that
      // enters later in a section stays in step with the others only if it enters a whole number
      // of progressions later, or is given its own list.
      const Chord& chord = chords[static_cast<size_t>(i) % chords.size()];
      mixer_.Add(MakePad(grid.At(bar0 + i), grid.Rows(16), Voicing(chord), velocity, patch, 0.22f));
    }
  }

  void Bass(const Grid& grid, int bar0, int bars, const Progression& chords, BassStyle style, const BassPatch& patch,
            float velocity) {
    for (int i = 0; i < bars; ++i) {
      const int bar = bar0 + i;
      const Chord& chord = chords[static_cast<size_t>(i) % chords.size()];
      const int root = BassRoot(chord);
      // Places one note of the current bar, with its level relative to the part's velocity.
      auto note = [&](double row, double length, int pitch, float level) {
        mixer_.Add(MakeBass(grid.At(bar, row), grid.Rows(length), pitch, velocity * level, patch));
      };
      switch (style) {
        case BassStyle::kLong:
          // Stops half a row before the bar ends, leaving a short gap before the next root.
          note(0, 15.5, root, 1.0f);
          break;
        case BassStyle::kOffbeat:
          // Rows 2, 6, 10 and 14, between the kicks of FourOnFloor.
          for (int row = 2; row < 16; row += 4) note(row, 1.6, root, 1.0f);
          break;
        case BassStyle::kRolling:
          // Every sixteenth except rows 0, 4, 8 and 12, where the kick sits. Row 14 jumps up an
          // octave, and the notes halfway between the beats are the loudest.
          for (int row = 0; row < 16; ++row)
            if (row % 4 != 0) note(row, 0.85, row == 14 ? root + 12 : root, row % 4 == 2 ? 1.0f : 0.8f);
          break;
        case BassStyle::kHalf:
          note(0, 6, root, 1.0f);
          note(8, 5, root, 0.9f);
          note(14, 1.6, root + 12, 0.8f);
          break;
        case BassStyle::kGroove: {
          // Taken as root + 7 without looking at the chord. That fits the chords defined here,
          // which all contain the interval 7; a chord with an altered fifth would clash.
          const int fifth = root + 7;
          note(0, 2.6, root, 1.0f);
          note(3, 1.6, root, 0.75f);
          note(6, 1.6, root + 12, 0.9f);
          note(8, 2.6, fifth, 0.9f);
          note(11, 1.6, root, 0.75f);
          note(14, 1.6, root + 12, 0.85f);
          break;
        }
      }
    }
  }

  void Arp(const Grid& grid, int bar0, int bars, const Progression& chords, float velocity, float brightFrom,
           float brightTo) {
    // The chord step for each row: up to step 4 and down again, twice per bar. The last row is 3
    // instead of 1, which breaks the symmetry before the next chord.
    static const int kSteps[16] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 3};
    for (int i = 0; i < bars; ++i) {
      const Chord& chord = chords[static_cast<size_t>(i) % chords.size()];
      for (int row = 0; row < 16; ++row) {
        // Progress through the section, counted in rows, so the brightness opens smoothly, where
        // Pads moves its cutoff bar by bar.
        const double x = (i * 16.0 + row) / (bars * 16.0);
        const float bright = brightFrom + (brightTo - brightFrom) * static_cast<float>(x);
        // Even and odd rows get opposite placement, so the arpeggio moves from side to side.
        const Placement where{row % 2 ? 0.4f : -0.4f, 0.12f, 0.22f, true};
        const float accent = row % 4 == 0 ? 1.0f : 0.8f;
        mixer_.Add(MakePluck(grid.At(bar0 + i, row), grid.Rows(0.9), ArpNote(chord, kSteps[row]),
                             velocity * accent * Jitter(), bright, where));
      }
    }
  }

  void Melody(const Grid& grid, int bar0, const Phrase& phrase, int transpose, const LeadPatch& patch, float velocity,
              const Placement& where) {
    // Notes sound for 92 percent of their written length, so repeated or adjoining notes stay
    // separate: 3 rows become 2.76. transpose is in semitones, so -12 gives the lower octave.
    for (const Note& note : phrase)
      mixer_.Add(MakeLead(grid.At(bar0, note.row), grid.Rows(note.length * 0.92), note.pitch + transpose,
                          velocity, patch, where));
  }

  void Bells(const Grid& grid, int bar0, const Phrase& phrase, int transpose, float velocity) {
    const Placement where{0.2f, 0.35f, 0.3f, false};
    // Only the start and pitch of each note are used; its written length has no effect on a bell.
    for (const Note& note : phrase)
      mixer_.Add(MakeBell(grid.At(bar0, note.row), note.pitch + transpose, velocity, where));
  }

  // Bell sparkles on every half bar, walking through the chord tones two octaves above the pad.
  void Stars(const Grid& grid, int bar0, int bars, const Progression& chords, float velocity) {
    for (int i = 0; i < bars; ++i) {
      const Chord& chord = chords[static_cast<size_t>(i) % chords.size()];
      const int count = static_cast<int>(chord.intervals.size());
      for (int half = 0; half < 2; ++half) {
        // The index runs on across bars rather than starting over with each chord. For triads the
        // first bar takes tones 0 and 1 and the second takes 2 and 0.
        const int pitch = VoicingBase(chord) + 24 + chord.intervals[(i * 2 + half) % count];
        const Placement where{half ? 0.5f : -0.5f, 0.4f, 0.25f, false};
        mixer_.Add(MakeBell(grid.At(bar0 + i, half * 8.0), pitch, velocity, where));
      }
    }
  }

  // Lets the sections add single sounds that fit none of the patterns, such as the opening and
  // closing pads.
  Mixer& mixer() { return mixer_; }

 private:
  // Varies a level slightly around 0.94 so that repeated hits do not sound identical. Each call
  // advances the generator, even when the sound it is used for is barely audible.
  float Jitter() { return 0.94f + 0.06f * humanize_.Next(); }

  // A reference, so the mixer must outlive the arranger; the Render functions declare it first.
  Mixer& mixer_;
  Rng humanize_;
};

const Placement kLeadPlace{0.0f, 0.2f, 0.22f, false};
const Placement kLeadLowPlace{-0.15f, 0.15f, 0.1f, false};
const Placement kSoftLeadPlace{0.0f, 0.35f, 0.38f, false};

// Starts from PadPatch's defaults and sets the three values that differ between sections. Pads
// treats the cutoff as the starting point of its sweep.
PadPatch Pad(float cutoff, float attack, float release = 0.9f) {
  PadPatch patch;
  patch.cutoff = cutoff;
  patch.attack = attack;
  patch.release = release;
  return patch;
}

// Bars 0-9: the white fade-in. A pad swells, the arpeggio opens, the beat enters and a roll leads to the drop.
void Intro(Arranger& a) {
  const Progression chords{kAm, kF, kC, kG};
  // 32 rows fill bars 0 and 1, until Pads takes over at bar 2.
  a.mixer().Add(MakePad(kFast.At(0), kFast.Rows(32), Voicing(kAm), 0.9f, Pad(600.0f, 2.6f, 1.2f), 0.3f));
  a.Bells(kFast, 0, Bars({{{0, 4, E6}, {6, 4, A5}, {12, 4, C6}}, {{2, 4, B5}, {8, 4, E6}, {14, 2, A6}}}), 0, 0.22f);
  a.Pads(kFast, 2, 8, chords, Pad(700.0f, 0.4f), 0.9f, 1900.0f);
  a.Arp(kFast, 2, 8, chords, 0.5f, 0.1f, 0.75f);
  a.Crash(kFast, 5, 0.45f, 0.55f);  // the intro title appears
  // Enters four bars after the pads, one full progression, so both start on Am together.
  a.Bass(kFast, 6, 4, chords, BassStyle::kLong, kDarkBass, 0.7f);
  // Ends after bar 8, leaving bar 9 to the snare roll.
  a.FourOnFloor(kFast, 6, 3, 0.75f, 0.45f);
  a.Hats(kFast, 6, 4, HatStyle::kEighths, 0.45f);
  // Covers bars 8 and 9 and ends on PartA's crash at bar 10.
  a.Riser(kFast, 8, 2, 0.5f);
  a.SnareRoll(kFast, 9, 1, 0.2f, 0.8f);
}

// Bars 10-25: the three-body scene; the title card and the main theme arrive at bar 18.
void PartA(Arranger& a) {
  const Progression chords{kAm, kF, kC, kG};
  a.Crash(kFast, 10, 0.8f, 0.9f);
  a.Crash(kFast, 18, 0.75f, 0.6f);
  a.FourOnFloor(kFast, 10, 16, 1.0f);
  // The same pattern in two calls, only to play louder once the theme enters at bar 18.
  a.Hats(kFast, 10, 8, HatStyle::kOffbeatOpen, 0.55f);
  a.Hats(kFast, 18, 8, HatStyle::kOffbeatOpen, 0.7f);
  a.Backbeat(kFast, 14, 4, 0.6f, false, true);
  a.Backbeat(kFast, 18, 8, 0.85f, true, true);
  a.Bass(kFast, 10, 8, chords, BassStyle::kOffbeat, kDriveBass, 0.85f);
  // The bass changes from off-beats to rolling as the theme enters. Eight bars are two whole
  // progressions, so starting the list again keeps it with the pads.
  a.Bass(kFast, 18, 8, chords, BassStyle::kRolling, kDriveBass, 0.85f);
  a.Pads(kFast, 10, 16, chords, Pad(1600.0f, 0.3f), 0.85f, 2200.0f);
  a.Arp(kFast, 10, 16, chords, 0.45f, 0.75f, 0.85f);
  a.Melody(kFast, 18, kThemeA, 0, kBrightLead, 0.9f, kLeadPlace);
  // Leads into the theme at bar 18; the fill on bar 25 leads into the mosaic.
  a.Fill(kFast, 17);
  a.Fill(kFast, 25);
}

// Bars 26-33: the mosaic; the second theme.
void Mosaic(Arranger& a) {
  const Progression chords{kF, kG, kEm, kAm};
  a.Crash(kFast, 26, 0.85f, 0.8f);
  a.Crash(kFast, 30, 0.6f, 0.0f);
  a.FourOnFloor(kFast, 26, 7, 1.0f);
  // The last bar is written by hand without the kick on row 12, which leaves the final beat to the
  // snare fill.
  for (int row : {0, 4, 8}) a.Kick(kFast, 33, row, 1.0f, 0.6f);
  a.Backbeat(kFast, 26, 7, 0.85f, true, true);
  a.Hats(kFast, 26, 8, HatStyle::kOffbeatOpen, 0.75f);
  a.Bass(kFast, 26, 8, chords, BassStyle::kRolling, kDriveBass, 0.85f);
  a.Pads(kFast, 26, 8, chords, Pad(2200.0f, 0.3f), 0.85f, 2400.0f);
  a.Arp(kFast, 26, 8, chords, 0.4f, 0.9f, 0.9f);
  a.Melody(kFast, 26, kThemeB, 0, kBrightLead, 0.9f, kLeadPlace);
  // Doubles the lead quietly an octave higher.
  a.Bells(kFast, 26, kThemeB, 12, 0.12f);
  a.Fill(kFast, 33);
}

// Bars 34-41: the self-similar mesh; a breakdown without the kick.
void Breakdown(Arranger& a) {
  const Progression chords{kDm, kF, kC, kE};
  a.Crash(kFast, 34, 0.6f, 0.8f);
  a.Pads(kFast, 34, 8, chords, Pad(1200.0f, 0.6f, 1.2f), 1.0f, 2600.0f);
  a.Bass(kFast, 34, 8, chords, BassStyle::kLong, kDarkBass, 0.6f);
  a.Melody(kFast, 34, kThemeBreak, 0, kSoftLead, 0.8f, kSoftLeadPlace);
  a.Bells(kFast, 34, kThemeBreak, 12, 0.16f);
  // Enters halfway, after one full progression, so its list starts again on Dm along with the
  // pads.
  a.Arp(kFast, 38, 4, {kDm, kF, kC, kE}, 0.35f, 0.25f, 0.6f);
  a.Hats(kFast, 38, 4, HatStyle::kEighths, 0.3f);
  a.Riser(kFast, 40, 2, 0.4f);
  a.SnareRoll(kFast, 41, 1, 0.12f, 0.55f);
}

// Bars 42-49: the trumpet and the shower; the build-up to the main drop.
void BuildUp(Arranger& a) {
  const Progression chords{kAm, kF, kC, kG};
  a.Crash(kFast, 42, 0.7f, 0.7f);
  // Drums and bass stop after bar 48. Bar 49 holds only pads, arpeggio, riser and snare roll, so
  // the drop at bar 50 brings the beat back at full strength.
  a.FourOnFloor(kFast, 42, 7, 0.9f);
  a.Bass(kFast, 42, 4, chords, BassStyle::kOffbeat, kDriveBass, 0.8f);
  // Starts one progression after the off-beat bass, again on Am.
  a.Bass(kFast, 46, 3, chords, BassStyle::kRolling, kDriveBass, 0.8f);
  a.Hats(kFast, 42, 4, HatStyle::kEighths, 0.55f);
  a.Hats(kFast, 46, 3, HatStyle::kSixteenths, 0.6f);
  a.Backbeat(kFast, 44, 5, 0.65f, false, true);
  a.Pads(kFast, 42, 8, chords, Pad(900.0f, 0.3f), 0.85f, 2600.0f);
  // The brightness climbs from 0.2 to 1.0 across the build-up, and Drop holds it at 1.0.
  a.Arp(kFast, 42, 8, chords, 0.45f, 0.2f, 1.0f);
  a.Riser(kFast, 46, 4, 0.7f);
  a.SnareRoll(kFast, 48, 2, 0.2f, 1.0f);
}

// Bars 50-57: the twisting trumpet; the main theme in full with its lower octave.
void Drop(Arranger& a) {
  const Progression chords{kAm, kF, kC, kG};
  a.Crash(kFast, 50, 1.0f, 1.0f);
  a.Crash(kFast, 54, 0.7f, 0.0f);
  a.FourOnFloor(kFast, 50, 8, 1.0f);
  a.Backbeat(kFast, 50, 8, 0.9f, true, true);
  a.Hats(kFast, 50, 8, HatStyle::kOffbeatOpen, 0.8f);
  a.Bass(kFast, 50, 8, chords, BassStyle::kRolling, kDriveBass, 0.9f);
  a.Pads(kFast, 50, 8, chords, Pad(2400.0f, 0.25f), 0.85f, 2600.0f);
  a.Arp(kFast, 50, 8, chords, 0.45f, 1.0f, 1.0f);
  a.Melody(kFast, 50, kThemeA, 0, kBrightLead, 1.0f, kLeadPlace);
  // With the bells below, the theme sounds in three octaves at once; the lower one has half the
  // lead's velocity.
  a.Melody(kFast, 50, kThemeA, -12, kBrightLead, 0.5f, kLeadLowPlace);
  a.Bells(kFast, 50, kThemeA, 12, 0.1f);
  a.Fill(kFast, 57);
}

// Bars 58-65: the blurred scene; half-time drums, wide pads and a slow line.
void Blur(Arranger& a) {
  const Progression chords{kFmaj7, kEm7, kDm7, kAm};
  a.Crash(kFast, 58, 0.7f, 0.5f);
  // Replaces FourOnFloor and Backbeat, so the section feels half as fast although the grid is
  // unchanged.
  a.HalfTime(kFast, 58, 8);
  a.Hats(kFast, 58, 8, HatStyle::kEighths, 0.35f);
  a.Bass(kFast, 58, 8, chords, BassStyle::kHalf, kDarkBass, 0.8f);
  a.Pads(kFast, 58, 8, chords, Pad(1800.0f, 0.5f, 1.2f), 1.0f, 2000.0f);
  a.Melody(kFast, 58, kThemeBlur, 0, kSoftLead, 0.85f, kSoftLeadPlace);
  a.Bells(kFast, 58, kThemeBlur, 12, 0.14f);
}

// Bars 66-72: the cube wall; the second build-up, ending on the tempo change.
void CubeWall(Arranger& a) {
  // Seven chords for seven bars, so the list does not repeat. The first four match the opening of
  // the main theme, and the final G leads to the Am7 of the slow part.
  const Progression chords{kAm, kF, kC, kG, kAm, kF, kG};
  a.Crash(kFast, 66, 0.8f, 0.8f);
  // The kick ends after bar 71 and the backbeat after bar 70, so bar 72 is carried by the pads,
  // arpeggio, riser and roll.
  a.FourOnFloor(kFast, 66, 6, 1.0f);
  a.Backbeat(kFast, 66, 5, 0.85f, true, true);
  a.Hats(kFast, 66, 6, HatStyle::kSixteenths, 0.65f);
  a.Bass(kFast, 66, 6, chords, BassStyle::kRolling, kDriveBass, 0.85f);
  a.Pads(kFast, 66, 7, chords, Pad(1800.0f, 0.3f), 0.85f, 3000.0f);
  a.Arp(kFast, 66, 7, chords, 0.45f, 0.6f, 1.0f);
  // Only the first four bars of the theme; the last three are left to the build-up.
  a.Melody(kFast, 66, FirstBars(kThemeA, 4), 0, kBrightLead, 0.8f, kLeadPlace);
  a.Riser(kFast, 69, 4, 0.75f);
  a.SnareRoll(kFast, 71, 2, 0.2f, 1.0f);
}

// Slow bars 0-15: the greetings; a groove at 100 beats per minute, a crash on every pattern
// and a bell on every half bar for the blinking stars.
void Greetings(Arranger& a) {
  // Eight chords, played twice over the sixteen bars, matching the eight-bar theme.
  const Progression chords{kAm7, kDm7, kG, kCmaj7, kFmaj7, kEm7, kDm7, kE7};
  a.Crash(kSlow, 0, 0.9f, 1.0f);
  for (int bar : {4, 8, 12}) a.Crash(kSlow, bar, 0.55f, 0.0f);
  a.Groove(kSlow, 0, 16);
  a.Hats(kSlow, 0, 16, HatStyle::kSwing, 0.5f);
  a.Stars(kSlow, 0, 16, chords, 0.2f);
  a.Bass(kSlow, 0, 16, chords, BassStyle::kGroove, kFunkBass, 0.85f);
  a.Pads(kSlow, 0, 16, chords, Pad(1500.0f, 0.25f), 0.85f, 1900.0f);
  a.Melody(kSlow, 0, kThemeC, 0, kGrooveLead, 0.85f, kLeadPlace);
  // The second pass repeats the theme a little louder and adds the lower octave and the arpeggio.
  // All of them enter at bar 8, where the chords start again.
  a.Melody(kSlow, 8, kThemeC, 0, kGrooveLead, 0.9f, kLeadPlace);
  a.Melody(kSlow, 8, kThemeC, -12, kGrooveLead, 0.45f, kLeadLowPlace);
  a.Arp(kSlow, 8, 8, chords, 0.3f, 0.6f, 0.7f);
  a.Fill(kSlow, 15);
}

// Slow bar 16 to the end: the end screen; a last chord rings out under falling bells.
void Outro(Arranger& a) {
  a.Crash(kSlow, 16, 0.6f, 0.8f);
  const int64_t start = kSlow.At(16);
  // The length is worked out backwards from 172.4 seconds, so the last chord and bass are held to
  // that moment wherever the slow grid places bar 16. FadeOut is already under way by then.
  const int64_t ringOut = static_cast<int64_t>(172.4 * kRate) - start;
  a.mixer().Add(MakePad(start, ringOut, Voicing(kAm9), 0.95f, Pad(1600.0f, 0.2f, 2.2f), 0.35f));
  a.mixer().Add(MakeBass(start, ringOut, BassRoot(kAm), 0.7f, kDarkBass));
  // The last note is 24 rows long and carries on into the next bar.
  a.Melody(kSlow, 16, Bars({{{0, 4, E5}, {4, 4, C6}, {8, 24, A5}}}), 0, kSoftLead, 0.8f, kSoftLeadPlace);
  a.Bells(kSlow, 16, Bars({{{0, 4, A6}, {4, 4, E6}, {8, 4, C6}, {12, 4, A5}}, {{0, 4, E5}, {4, 4, C5}, {8, 4, A4}, {12, 4, E4}}}),
          0, 0.22f);
}

// Cosine fade to silence between two times, silence after.
void FadeOut(std::vector<float>& interleaved, double fromSeconds, double toSeconds) {
  // Frames, not floats: the buffer is interleaved stereo, and both channels get the same gain.
  const size_t frames = interleaved.size() / 2;
  const size_t from = static_cast<size_t>(fromSeconds * kRate);
  // Limited to the buffer's length. If that puts the end at or before the start, every frame the
  // loop reaches takes the first branch below, so the division never sees zero.
  const size_t to = std::min(frames, static_cast<size_t>(toSeconds * kRate));
  for (size_t i = from; i < frames; ++i) {
    // Runs from 0 at the start of the fade to 1 at its end and stays there. The gain is 1 at 0,
    // 0.5 halfway and 0 at 1, with no sudden change of slope at either end.
    const double x = i >= to ? 1.0 : static_cast<double>(i - from) / static_cast<double>(to - from);
    const float gain = static_cast<float>(0.5 + 0.5 * std::cos(kPi * x));
    interleaved[2 * i] *= gain;
    interleaved[2 * i + 1] *= gain;
  }
}

// ---- The engine showcase's piece ----
//
// Bars of 2 seconds (16 rows of 125 ms); the showcase changes section every 4 bars:
// intro 0, shadows 4, particles 8, lightning 12 (the core rebuilds on bars 12 and 14),
// flares 16, mirror 20, feedback 24, post effects 28, end 32.
constexpr Grid kShowcaseGrid{0.0, kShowcaseRowMs};

const Chord kBb{10, {0, 4, 7}}, kBbmaj7{10, {0, 4, 7, 11}}, kDm9{2, {0, 3, 7, 10, 14}};
enum : int { As5 = 82, F6 = 89 };

// The showcase theme over Dm Bb F C, four bars, then its answer.
const Phrase kShowcaseTheme = Bars({
    {{0, 3, D5}, {3, 3, F5}, {6, 2, A5}, {8, 4, D6}, {12, 2, C6}, {14, 2, A5}},
    {{0, 3, As5}, {3, 3, A5}, {6, 2, F5}, {8, 6, D5}, {14, 2, F5}},
    {{0, 3, A5}, {3, 3, C6}, {6, 2, A5}, {8, 4, F5}, {12, 4, A5}},
    {{0, 6, G5}, {6, 2, E5}, {8, 4, C5}, {12, 4, E5}},
    {{0, 3, D5}, {3, 3, F5}, {6, 2, A5}, {8, 4, D6}, {12, 2, E6}, {14, 2, F6}},
    {{0, 3, D6}, {3, 3, C6}, {6, 2, As5}, {8, 6, A5}, {14, 2, F5}},
    {{0, 3, A5}, {3, 3, C6}, {6, 2, D6}, {8, 4, C6}, {12, 4, A5}},
    {{0, 8, E6}, {8, 4, C6}, {12, 4, E6}},
});

// The flares' line: long notes that ring over the half-time beat.
const Phrase kShowcaseFlares = Bars({
    {{0, 8, A5}, {8, 8, F5}},
    {{0, 12, D6}, {12, 4, C6}},
    {{0, 8, A5}, {8, 8, C6}},
    {{0, 16, E6}},
});

// Two bars of pad and bells alone, then two bars of build-up over Bb and C that resolve to the Dm
// of the next section.
void ShowcaseIntro(Arranger& a) {
  a.mixer().Add(MakePad(kShowcaseGrid.At(0), kShowcaseGrid.Rows(32), Voicing(kDm), 0.9f, Pad(700.0f, 1.8f, 1.2f), 0.3f));
  a.Bells(kShowcaseGrid, 0, Bars({{{0, 4, D6}, {6, 4, A5}, {12, 4, F5}}, {{2, 4, C6}, {8, 4, D6}, {14, 2, A5}}}), 0,
          0.24f);
  a.Crash(kShowcaseGrid, 2, 0.4f, 0.5f);  // the title arrives
  a.Pads(kShowcaseGrid, 2, 2, {kBb, kC}, Pad(800.0f, 0.4f), 0.85f, 1600.0f);
  a.Arp(kShowcaseGrid, 2, 2, {kBb, kC}, 0.4f, 0.1f, 0.6f);
  // Fills bars 2 and 3 and ends on the crash at bar 4; the snare roll joins for the second of
  // them.
  a.Riser(kShowcaseGrid, 2, 2, 0.55f);
  a.SnareRoll(kShowcaseGrid, 3, 1, 0.2f, 0.85f);
  a.Bass(kShowcaseGrid, 2, 2, {kBb, kC}, BassStyle::kLong, kDarkBass, 0.6f);
}

// Drums without a backbeat, so that the snare and clap are still new when the next section adds
// them.
void ShowcaseShadows(Arranger& a, const Progression& chords) {
  a.Crash(kShowcaseGrid, 4, 0.8f, 0.9f);
  a.FourOnFloor(kShowcaseGrid, 4, 4, 0.95f);
  a.Hats(kShowcaseGrid, 4, 4, HatStyle::kEighths, 0.5f);
  a.Bass(kShowcaseGrid, 4, 4, chords, BassStyle::kOffbeat, kDriveBass, 0.85f);
  a.Pads(kShowcaseGrid, 4, 4, chords, Pad(1300.0f, 0.3f), 0.85f, 1900.0f);
  a.Arp(kShowcaseGrid, 4, 4, chords, 0.4f, 0.5f, 0.75f);
  a.Fill(kShowcaseGrid, 7);
}

void ShowcaseParticles(Arranger& a, const Progression& chords) {
  a.Crash(kShowcaseGrid, 8, 0.75f, 0.6f);
  a.FourOnFloor(kShowcaseGrid, 8, 4, 1.0f);
  a.Backbeat(kShowcaseGrid, 8, 4, 0.8f, true, true);
  a.Hats(kShowcaseGrid, 8, 4, HatStyle::kOffbeatOpen, 0.6f);
  a.Bass(kShowcaseGrid, 8, 4, chords, BassStyle::kRolling, kDriveBass, 0.85f);
  a.Pads(kShowcaseGrid, 8, 4, chords, Pad(1900.0f, 0.3f), 0.85f, 2300.0f);
  a.Arp(kShowcaseGrid, 8, 4, chords, 0.4f, 0.8f, 0.9f);
  // Only the first half of the theme, to fit the four bars of the section.
  a.Melody(kShowcaseGrid, 8, FirstBars(kShowcaseTheme, 4), 0, kBrightLead, 0.85f, kLeadPlace);
  a.Stars(kShowcaseGrid, 10, 2, chords, 0.16f);  // the orb bursts
}

void ShowcaseLightning(Arranger& a, const Progression& chords) {
  // Full crashes with impact on both bars where the core rebuilds.
  for (int bar : {12, 14}) a.Crash(kShowcaseGrid, bar, 1.0f, 1.0f);
  a.FourOnFloor(kShowcaseGrid, 12, 4, 1.0f);
  a.Backbeat(kShowcaseGrid, 12, 4, 0.9f, true, true);
  a.Hats(kShowcaseGrid, 12, 4, HatStyle::kSixteenths, 0.65f);
  a.Bass(kShowcaseGrid, 12, 4, chords, BassStyle::kRolling, kDriveBass, 0.9f);
  a.Pads(kShowcaseGrid, 12, 4, chords, Pad(2300.0f, 0.25f), 0.85f, 2600.0f);
  a.Arp(kShowcaseGrid, 12, 4, chords, 0.45f, 1.0f, 1.0f);
  a.Melody(kShowcaseGrid, 12, kShowcaseTheme, 0, kBrightLead, 1.0f, kLeadPlace);
  a.Melody(kShowcaseGrid, 12, FirstBars(kShowcaseTheme, 4), -12, kBrightLead, 0.45f, kLeadLowPlace);
  a.Fill(kShowcaseGrid, 15);
}

void ShowcaseFlares(Arranger& a) {
  // Brings its own chords instead of the shared progression, one for each bar of kShowcaseFlares.
  const Progression chords{kBbmaj7, kFmaj7, kDm7, kAm};
  a.Crash(kShowcaseGrid, 16, 0.6f, 0.5f);
  a.HalfTime(kShowcaseGrid, 16, 4);
  a.Hats(kShowcaseGrid, 16, 4, HatStyle::kEighths, 0.3f);
  a.Bass(kShowcaseGrid, 16, 4, chords, BassStyle::kHalf, kDarkBass, 0.75f);
  a.Pads(kShowcaseGrid, 16, 4, chords, Pad(1600.0f, 0.5f, 1.2f), 1.0f, 2000.0f);
  a.Melody(kShowcaseGrid, 16, kShowcaseFlares, 0, kSoftLead, 0.8f, kSoftLeadPlace);
  a.Stars(kShowcaseGrid, 16, 4, chords, 0.2f);
}

void ShowcaseMirror(Arranger& a, const Progression& chords) {
  a.Crash(kShowcaseGrid, 20, 0.7f, 0.6f);
  // Bar 20 is even, so the ghost notes fall on bars 21 and 23.
  a.Groove(kShowcaseGrid, 20, 4);
  a.Hats(kShowcaseGrid, 20, 4, HatStyle::kSwing, 0.5f);
  a.Bass(kShowcaseGrid, 20, 4, chords, BassStyle::kGroove, kFunkBass, 0.85f);
  a.Pads(kShowcaseGrid, 20, 4, chords, Pad(1500.0f, 0.3f), 0.85f, 1900.0f);
  // The theme's first half returns on bells alone, an octave up, with no lead in this section.
  a.Bells(kShowcaseGrid, 20, FirstBars(kShowcaseTheme, 4), 12, 0.14f);
  a.Arp(kShowcaseGrid, 22, 2, {kF, kC}, 0.3f, 0.5f, 0.7f);
}

void ShowcaseFeedback(Arranger& a, const Progression& chords) {
  a.Crash(kShowcaseGrid, 24, 0.85f, 0.8f);
  a.FourOnFloor(kShowcaseGrid, 24, 4, 1.0f);
  a.Backbeat(kShowcaseGrid, 24, 4, 0.85f, true, true);
  a.Hats(kShowcaseGrid, 24, 4, HatStyle::kOffbeatOpen, 0.7f);
  a.Bass(kShowcaseGrid, 24, 4, chords, BassStyle::kRolling, kDriveBass, 0.85f);
  a.Pads(kShowcaseGrid, 24, 4, chords, Pad(2200.0f, 0.3f), 0.85f, 2500.0f);
  a.Arp(kShowcaseGrid, 24, 4, chords, 0.4f, 0.9f, 0.9f);
  Phrase second;  // the theme's answer, its last four bars
  for (const Note& note : kShowcaseTheme)
    if (note.row >= 64.0) second.push_back({note.row - 64.0, note.length, note.pitch});
  a.Melody(kShowcaseGrid, 24, second, 0, kBrightLead, 0.95f, kLeadPlace);
  a.Bells(kShowcaseGrid, 24, second, 12, 0.1f);
}

void ShowcasePost(Arranger& a, const Progression& chords) {
  a.Crash(kShowcaseGrid, 28, 0.8f, 0.7f);
  a.FourOnFloor(kShowcaseGrid, 28, 4, 0.95f);
  // Stops a bar before the kick, so bar 31 belongs to the kick, riser and roll.
  a.Backbeat(kShowcaseGrid, 28, 3, 0.7f, false, true);
  a.Hats(kShowcaseGrid, 28, 4, HatStyle::kSixteenths, 0.6f);
  a.Bass(kShowcaseGrid, 28, 4, chords, BassStyle::kOffbeat, kDriveBass, 0.85f);
  // The widest pad sweep of the piece, starting at 900 and heading for 3000 as the section builds.
  a.Pads(kShowcaseGrid, 28, 4, chords, Pad(900.0f, 0.3f), 0.85f, 3000.0f);
  a.Arp(kShowcaseGrid, 28, 4, chords, 0.45f, 0.3f, 1.0f);
  a.Riser(kShowcaseGrid, 29, 3, 0.7f);
  a.SnareRoll(kShowcaseGrid, 30, 2, 0.2f, 1.0f);
}

void ShowcaseEnd(Arranger& a) {
  a.Crash(kShowcaseGrid, 32, 0.9f, 1.0f);
  const int64_t start = kShowcaseGrid.At(32);
  // Holds the chord and bass until half a second before the end of the piece, within the fade that
  // RenderShowcase applies.
  const int64_t ringOut = static_cast<int64_t>((kShowcaseSeconds - 0.5) * kRate) - start;
  a.mixer().Add(MakePad(start, ringOut, Voicing(kDm9), 0.95f, Pad(1600.0f, 0.2f, 2.2f), 0.35f));
  a.mixer().Add(MakeBass(start, ringOut, BassRoot(kDm), 0.7f, kDarkBass));
  a.Melody(kShowcaseGrid, 32, Bars({{{0, 4, A5}, {4, 4, F5}, {8, 24, D5}}}), 0, kSoftLead, 0.75f, kSoftLeadPlace);
  // Begins a bar after the chord, so the bells fall over the lead's long last note.
  a.Bells(kShowcaseGrid, 33,
          Bars({{{0, 4, D6}, {4, 4, A5}, {8, 4, F5}, {12, 4, D5}}, {{0, 4, A4}, {4, 4, F5}, {8, 8, D5}}}), 0, 0.2f);
}

}  // namespace

// Places every section in one mixer, then renders, masters and fades the whole piece.
std::vector<float> RenderSoundtrack() {
  Mixer mixer;
  // The echo repeats after three rows, a dotted eighth, so it falls on the row grid. The value is
  // in seconds, hence the division by 1000.
  mixer.SetDelayTime(0, 3.0 * kRowMsFast / 1000.0);
  // From the first slow bar the delay follows the longer rows; with the old time the echoes would
  // drift off the beat.
  mixer.SetDelayTime(kSlow.At(0), 3.0 * kRowMsSlow / 1000.0);
  Arranger arranger(mixer);
  // The sections carry their own bar numbers, so this order does not place them. It does set the
  // order in which Jitter is drawn, so swapping calls changes the result slightly.
  Intro(arranger);
  PartA(arranger);
  Mosaic(arranger);
  Breakdown(arranger);
  BuildUp(arranger);
  Drop(arranger);
  Blur(arranger);
  CubeWall(arranger);
  Greetings(arranger);
  Outro(arranger);

  std::vector<float> out = mixer.Render(static_cast<int64_t>(kSoundtrackSeconds * kRate));
  Master(out, 0.16f, 0.86f);
  // The fade comes after mastering so that nothing can raise the level of the tail again; from
  // 174.7 seconds on, the samples are zero.
  FadeOut(out, 171.8, 174.7);
  return out;
}

}  // namespace music

namespace music {

// The same path as RenderSoundtrack with a single tempo, so one delay time is enough: three rows
// of 125 ms, or 0.375 seconds.
std::vector<float> RenderShowcase() {
  Mixer mixer;
  mixer.SetDelayTime(0, 3.0 * kShowcaseRowMs / 1000.0);
  Arranger arranger(mixer);
  // Dm Bb F C, the progression under the showcase theme, shared by four of the sections. The
  // others bring or receive their own chords.
  const Progression drive{kDm, kBb, kF, kC};
  ShowcaseIntro(arranger);
  ShowcaseShadows(arranger, drive);
  ShowcaseParticles(arranger, drive);
  ShowcaseLightning(arranger, drive);
  ShowcaseFlares(arranger);
  ShowcaseMirror(arranger, {kDm7, kG, kBbmaj7, kC});
  ShowcaseFeedback(arranger, drive);
  // Stays on Dm for the last two bars, under the snare roll, before the final Dm9.
  ShowcasePost(arranger, {kBb, kC, kDm, kDm});
  ShowcaseEnd(arranger);

  std::vector<float> out = mixer.Render(static_cast<int64_t>(kShowcaseSeconds * kRate));
  Master(out, 0.16f, 0.86f);
  // Both times are measured from the end, so the fade follows a change of length; the last 0.3
  // seconds are silent.
  FadeOut(out, kShowcaseSeconds - 3.0, kShowcaseSeconds - 0.3);
  return out;
}

}  // namespace music
