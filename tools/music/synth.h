// Synthesiser for the soundtrack generator: oscillators, filters, the
// instrument voices, the effect units and the block mixer that plays a list
// of scheduled voices into a stereo master. Everything is deterministic:
// noise comes from seeded generators, never from the clock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace music {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

double MidiToHz(double note);

// xorshift32 noise source.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  uint32_t NextU() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float Next() { return static_cast<float>(NextU() >> 8) * (2.0f / 16777216.0f) - 1.0f; }  // [-1, 1)

 private:
  uint32_t state_;
};

// Band-limited sawtooth (PolyBLEP); phase in [0, 1).
class Saw {
 public:
  void SetPhase(double phase) { phase_ = phase; }
  float Tick(double hz);
  double phase() const { return phase_; }

 private:
  double phase_ = 0.0;
};

// Topology-preserving state-variable filter (12 dB/octave).
class Svf {
 public:
  void Set(double hz, double q);
  void Tick(float in, float& low, float& band, float& high);
  float Low(float in);
  float BandPass(float in);
  float HighPass(float in);

 private:
  float g_ = 0.1f, k_ = 1.4f, a1_ = 0, a2_ = 0, a3_ = 0;
  float ic1_ = 0, ic2_ = 0;
};

// The block of bus buffers one mixer step renders into.
struct Buses {
  int frames = 0;
  float* drumL;
  float* drumR;
  float* musL;  // ducked by the kick
  float* musR;
  float* rev;  // reverb send
  float* dly;  // delay send
};

// Where a mono voice goes.
struct Placement {
  float pan = 0.0f;  // -1 left .. 1 right
  float reverb = 0.0f;
  float delay = 0.0f;
  bool ducked = false;
};

class Voice {
 public:
  explicit Voice(int64_t start) : start_(start) {}
  virtual ~Voice() = default;
  int64_t start() const { return start_; }
  // Renders the block that begins at absolute frame t0; answers false once the voice has ended.
  virtual bool Render(Buses& buses, int64_t t0) = 0;

 protected:
  int64_t start_;
};

// Instruments. Start and length are in frames; notes are MIDI numbers.
std::unique_ptr<Voice> MakeKick(int64_t start, float velocity);
std::unique_ptr<Voice> MakeSnare(int64_t start, float velocity, float reverb);
std::unique_ptr<Voice> MakeClap(int64_t start, float velocity);
std::unique_ptr<Voice> MakeHat(int64_t start, float velocity, bool open, float pan);
std::unique_ptr<Voice> MakeCrash(int64_t start, float velocity);
std::unique_ptr<Voice> MakeImpact(int64_t start, float velocity);
std::unique_ptr<Voice> MakeRiser(int64_t start, int64_t length, float velocity);
std::unique_ptr<Voice> MakeBell(int64_t start, double note, float velocity, const Placement& where);

struct BassPatch {
  float cutoff = 180.0f;     // Hz at rest
  float envAmount = 900.0f;  // Hz added at the note start
  float envDecay = 0.12f;    // seconds
  float resonance = 0.9f;    // filter Q
  float drive = 1.5f;
};
std::unique_ptr<Voice> MakeBass(int64_t start, int64_t length, double note, float velocity, const BassPatch& patch);

struct PadPatch {
  float cutoff = 1400.0f;
  float attack = 0.35f;   // seconds
  float release = 0.9f;   // seconds
  float detune = 0.12f;   // semitones between the outer saws
  float lfoRate = 0.13f;  // Hz of the cutoff sweep
};
std::unique_ptr<Voice> MakePad(int64_t start, int64_t length, const std::vector<int>& notes, float velocity,
                               const PadPatch& patch, float reverb);

std::unique_ptr<Voice> MakePluck(int64_t start, int64_t length, double note, float velocity, float brightness,
                                 const Placement& where);

struct LeadPatch {
  float cutoff = 2200.0f;
  float envAmount = 1800.0f;
  float attack = 0.008f;
  float release = 0.14f;
  float vibrato = 0.22f;  // semitones
  float detune = 0.09f;   // semitones
};
std::unique_ptr<Voice> MakeLead(int64_t start, int64_t length, double note, float velocity, const LeadPatch& patch,
                                const Placement& where);

// Plays scheduled voices through ducking, a tempo delay and a reverb into a stereo master.
class Mixer {
 public:
  void Add(std::unique_ptr<Voice> voice);
  // The music bus dips by `depth` right after `at` and recovers (kick side-chain).
  void Duck(int64_t at, float depth);
  // From `at` on, the echo delay follows `seconds` (glides over a short time).
  void SetDelayTime(int64_t at, double seconds);
  // Renders `frames` frames; answers interleaved stereo.
  std::vector<float> Render(int64_t frames);

 private:
  std::vector<std::unique_ptr<Voice>> voices_;
  std::vector<std::pair<int64_t, float>> ducks_;
  std::vector<std::pair<int64_t, double>> delayTimes_;
};

// Gain so the loud passages sit at a common level, then a look-ahead peak limiter to `ceiling`.
void Master(std::vector<float>& interleaved, float loudRms, float ceiling);

}  // namespace music
