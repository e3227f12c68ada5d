// Instrument voices, effects and the block mixer of the soundtrack generator.
#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace music {

namespace {

// Renders a piece offline as a sum of short-lived voices. The Make functions build voices for the
// Mixer, whose Render walks the timeline in blocks, lets the active voices add their samples to
// six shared bus buffers and drops a voice once its own Render returns false. Frame by frame it
// then ducks the music bus, feeds the echo, passes part of the echo on to the reverb, and writes
// interleaved stereo. Voices, ducks and delay times have to be registered before Mixer::Render.
// Master runs after it, because it needs the complete signal to choose its gain.
constexpr int kBlock = 256;
// Voices test k % kFilterStep, which frame 0 passes, so the coefficients are set before the first
// sample is filtered.
constexpr int kFilterStep = 16;  // frames between filter coefficient updates
constexpr float kTwoPi = static_cast<float>(2.0 * kPi);

double Seconds(int64_t frames) { return static_cast<double>(frames) / kRate; }
int64_t Frames(double seconds) { return static_cast<int64_t>(std::llround(seconds * kRate)); }

float PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

// Linear fade over the last `fade` frames of a sound `length` frames long.
float TailFade(int64_t k, int64_t length, int64_t fade) {
  // With length 100 and fade 10, frame 95 has 5 frames left and gets 0.5. Past the end the gain
  // stays at 0 instead of turning negative.
  const int64_t left = length - k;
  return left >= fade ? 1.0f : static_cast<float>(std::max<int64_t>(left, 0)) / static_cast<float>(fade);
}

// Linear rise from 0 to 1. A time of zero takes the first branch, so nothing is divided by zero.
float Attack(double t, double seconds) { return t >= seconds ? 1.0f : static_cast<float>(t / seconds); }

struct PanGains {
  float left, right;
};
// Constant-power pan scaled so that the centre leaves a sound unchanged: pan 0 gives 1 and 1, pan
// -1 gives about 1.414 and 0. The squares of the two gains add up to 2 at any position.
PanGains Pan(float pan) {
  const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
  return {static_cast<float>(std::cos(angle) * std::sqrt(2.0)), static_cast<float>(std::sin(angle) * std::sqrt(2.0))};
}

// A voice with one output channel, placed in the stereo field and on the sends.
// Self supplies `float Tick(int64_t k)` for frame k of the voice.
template <class Self>
class MonoVoice : public Voice {
 public:
  MonoVoice(int64_t start, int64_t length, const Placement& where)
      : Voice(start), length_(length), where_(where), gains_(Pan(where.pan)) {}

  // Adds to the buses rather than overwriting them, since other voices share the block. Returns
  // false when the voice is finished, which makes the mixer drop it. Tick is called for
  // consecutive k because the voices carry phase and filter state from frame to frame.
  bool Render(Buses& buses, int64_t t0) override {
    // Ducked voices go to the music bus, which the mixer turns down after each kick; the others go
    // to the drum bus and keep their level.
    float* left = where_.ducked ? buses.musL : buses.drumL;
    float* right = where_.ducked ? buses.musR : buses.drumR;
    // A voice may begin inside a block: with start_ 300 and t0 256 the first 44 frames are
    // skipped.
    const int first = static_cast<int>(std::max<int64_t>(0, start_ - t0));
    for (int i = first; i < buses.frames; ++i) {
      const int64_t k = t0 + i - start_;
      if (k >= length_) return false;
      // Resolved at compile time through the Self parameter, so there is no virtual call per
      // sample.
      const float s = static_cast<Self*>(this)->Tick(k);
      left[i] += s * gains_.left;
      right[i] += s * gains_.right;
      buses.rev[i] += s * where_.reverb;
      buses.dly[i] += s * where_.delay;
    }
    // A voice whose last frame is the last of this block is reported as finished now, without
    // waiting for an empty call.
    return t0 + buses.frames - start_ < length_;
  }

 protected:
  int64_t length_;
  Placement where_;
  PanGains gains_;
};

// ---- drums ----

class Kick : public MonoVoice<Kick> {
 public:
  Kick(int64_t start, float velocity)
      : MonoVoice(start, Frames(0.55), Placement{0.0f, 0.02f, 0.0f, false}), velocity_(velocity), noise_(0x1234u) {}
  float Tick(int64_t k) {
    const double t = Seconds(k);
    const double hz = 47.0 + 100.0 * std::exp(-t / 0.045) + 260.0 * std::exp(-t / 0.005);
    // The pitch changes per frame, so the phase is accumulated; computing it as hz times t would
    // bend the sweep.
    phase_ += hz / kRate;
    const double body = std::sin(2.0 * kPi * phase_) * std::exp(-t / 0.22);
    const double click = noise_.Next() * std::exp(-t / 0.0018) * 0.3;
    // The saturation comes before the velocity, so a softer kick has the same tone and is just
    // quieter.
    return static_cast<float>(std::tanh(1.7 * (body + click))) * velocity_ * TailFade(k, length_, Frames(0.04));
  }

 private:
  float velocity_;
  Rng noise_;
  double phase_ = 0.0;
};

class Snare : public MonoVoice<Snare> {
 public:
  Snare(int64_t start, float velocity, float reverb, uint32_t seed)
      : MonoVoice(start, Frames(0.45), Placement{0.05f, reverb, 0.0f, false}), velocity_(velocity), noise_(seed) {
    high_.Set(900.0, 0.7);
    low_.Set(8000.0, 0.7);
  }
  float Tick(int64_t k) {
    const double t = Seconds(k);
    const double pitch = 1.0 + 0.25 * std::exp(-t / 0.01);
    // Left unwrapped on purpose of the overtone below: 1.78 times a phase that jumped from 1 to 0
    // would not land on a whole cycle and would click.
    tonePhase_ += 180.0 * pitch / kRate;
    const double tone = (std::sin(2.0 * kPi * tonePhase_) + 0.45 * std::sin(2.0 * kPi * tonePhase_ * 1.78)) *
                        std::exp(-t / 0.06);
    // The two filters in series keep a band of roughly 900 to 8000 Hz. The noise decays more
    // slowly than the tone, 0.1 s against 0.06 s, so it forms the end of the sound.
    const float noise = low_.Low(high_.HighPass(noise_.Next())) * static_cast<float>(std::exp(-t / 0.1));
    return (0.8f * static_cast<float>(tone) + 0.75f * noise) * velocity_ * TailFade(k, length_, Frames(0.03));
  }

 private:
  float velocity_;
  Rng noise_;
  Svf high_, low_;
  double tonePhase_ = 0.0;
};

class Clap : public MonoVoice<Clap> {
 public:
  Clap(int64_t start, float velocity, uint32_t seed)
      : MonoVoice(start, Frames(0.4), Placement{-0.05f, 0.3f, 0.0f, false}), velocity_(velocity), noise_(seed) {
    band_.Set(1250.0, 1.3);
    high_.Set(700.0, 0.7);
  }
  float Tick(int64_t k) {
    const double t = Seconds(k);
    double env = 0.0;
    // Three noise bursts 11 ms apart imitate several hands. At t = 0.022 the third begins at 1 on
    // top of remnants of about 0.01 and 0.11 from the first two, and the longer tail below adds
    // 0.8.
    for (int burst = 0; burst < 3; ++burst) {
      const double at = t - burst * 0.011;
      if (at >= 0.0) env += std::exp(-at / 0.005);
    }
    if (t >= 0.022) env += 0.8 * std::exp(-(t - 0.022) / 0.11);
    const float n = high_.HighPass(band_.BandPass(noise_.Next()));
    return 1.6f * n * static_cast<float>(env) * velocity_ * TailFade(k, length_, Frames(0.03));
  }

 private:
  float velocity_;
  Rng noise_;
  Svf band_, high_;
};

// Metallic hat: six detuned square waves and noise through a steep high-pass.
class Hat : public MonoVoice<Hat> {
 public:
  Hat(int64_t start, float velocity, bool open, float pan, uint32_t seed)
      : MonoVoice(start, Frames(open ? 0.7 : 0.16), Placement{pan, 0.05f, 0.0f, false}),
        velocity_(velocity),
        decay_(open ? 0.2 : 0.026),
        noise_(seed) {
    high1_.Set(7200.0, 0.8);
    high2_.Set(7200.0, 0.8);
  }
  float Tick(int64_t k) {
    static const double kHz[6] = {410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0};
    const double t = Seconds(k);
    float metal = 0.0f;
    // The squares are computed from the voice's own time, so they start in the same phase on each
    // hit; the seeded noise is what differs between hits.
    for (int i = 0; i < 6; ++i) metal += std::fmod(kHz[i] * t, 1.0) < 0.5 ? 1.0f : -1.0f;
    const float source = metal / 6.0f + 0.6f * noise_.Next();
    const float bright = high2_.HighPass(high1_.HighPass(source));
    return 0.6f * bright * static_cast<float>(std::exp(-t / decay_)) * velocity_ * TailFade(k, length_, Frames(0.02));
  }

 private:
  float velocity_;
  double decay_;
  Rng noise_;
  Svf high1_, high2_;
};

// Noise wash in stereo; shared by the crash and the riser.
class Wash : public Voice {
 public:
  enum class Kind { kCrash, kRiser };
  // The right seed is derived from the left one so that the two sides get different noise, which
  // makes the wash wide.
  Wash(int64_t start, int64_t length, float velocity, Kind kind, uint32_t seed)
      : Voice(start), length_(length), velocity_(velocity), kind_(kind), left_(seed), right_(seed * 2654435761u + 1u) {}

  bool Render(Buses& buses, int64_t t0) override {
    const int first = static_cast<int>(std::max<int64_t>(0, start_ - t0));
    for (int i = first; i < buses.frames; ++i) {
      const int64_t k = t0 + i - start_;
      if (k >= length_) return false;
      // Runs before the frame is filtered, because the filters have to be tuned by the time frame
      // 0 passes through them.
      if ((k % kFilterStep) == 0) Tune(k);
      float l = 0.0f, r = 0.0f;
      const float env = Envelope(k) * velocity_;
      if (kind_ == Kind::kCrash) {
        l = filterL_.HighPass(left_.Next()) * env;
        r = filterR_.HighPass(right_.Next()) * env;
      } else {
        l = filterL_.BandPass(left_.Next()) * env;
        r = filterR_.BandPass(right_.Next()) * env;
      }
      // Goes to the drum bus, so a kick on the same beat does not duck the crash or the riser.
      buses.drumL[i] += l;
      buses.drumR[i] += r;
      buses.rev[i] += (l + r) * (kind_ == Kind::kCrash ? 0.2f : 0.35f);
    }
    return t0 + buses.frames - start_ < length_;
  }

 private:
  void Tune(int64_t k) {
    if (kind_ == Kind::kCrash) {
      // The crash keeps fixed filters, set once at frame 0. The slightly different corner
      // frequencies add to the difference between the sides.
      if (k == 0) {
        filterL_.Set(4800.0, 0.7);
        filterR_.Set(5200.0, 0.7);
      }
      return;
    }
    const double x = static_cast<double>(k) / static_cast<double>(length_);
    // Sweeps from 250 Hz to 9000 Hz (250 x 36). The exponent 1.4 holds the sweep back at first:
    // halfway through, 0.5 to the power 1.4 is about 0.38 and the filter is at about 970 Hz.
    const double hz = 250.0 * std::pow(36.0, std::pow(x, 1.4));
    filterL_.Set(hz, 2.2);
    filterR_.Set(hz * 1.07, 2.2);
  }
  float Envelope(int64_t k) const {
    const double t = Seconds(k);
    const float fade = TailFade(k, length_, Frames(kind_ == Kind::kCrash ? 0.3 : 0.01));
    if (kind_ == Kind::kCrash) return 0.75f * Attack(t, 0.001) * static_cast<float>(std::exp(-t / 0.85)) * fade;
    const double x = static_cast<double>(k) / static_cast<double>(length_);
    // The riser swells with the square of its progress, 0.25 at the halfway point, and the 10 ms
    // fade cuts it off without a click at its end.
    return static_cast<float>(x * x) * fade;
  }

  int64_t length_;
  float velocity_;
  Kind kind_;
  Rng left_, right_;
  Svf filterL_, filterR_;
};

// Low boom under a drop: a falling sine and a dull thump.
class Impact : public MonoVoice<Impact> {
 public:
  Impact(int64_t start, float velocity)
      : MonoVoice(start, Frames(2.4), Placement{0.0f, 0.25f, 0.0f, false}), velocity_(velocity), noise_(0xbeefu) {
    low_.Set(380.0, 0.7);
  }
  float Tick(int64_t k) {
    const double t = Seconds(k);
    // Falls from 72 Hz to 32 Hz. As in the kick, the changing pitch requires an accumulated phase.
    phase_ += (32.0 + 40.0 * std::exp(-t / 0.35)) / kRate;
    const double boom = std::sin(2.0 * kPi * phase_) * std::exp(-t / 0.75);
    const double thump = low_.Low(noise_.Next()) * std::exp(-t / 0.07) * 1.5;
    return static_cast<float>(std::tanh(1.3 * (boom + thump))) * velocity_ * TailFade(k, length_, Frames(0.3));
  }

 private:
  float velocity_;
  Rng noise_;
  Svf low_;
  double phase_ = 0.0;
};

// ---- tonal voices ----

// FM bell: a carrier modulated at 3.5 times its frequency with a falling index.
class Bell : public MonoVoice<Bell> {
 public:
  Bell(int64_t start, double note, float velocity, const Placement& where)
      : MonoVoice(start, Frames(2.6), where), hz_(MidiToHz(note)), velocity_(velocity) {}
  float Tick(int64_t k) {
    const double t = Seconds(k);
    // The index falls from 2.2 to 0.4, so the strike is rich in overtones and the ring is nearly a
    // plain sine. The modulator ratio of 3.5 is not whole, which gives the inharmonic, bell-like
    // partials.
    const double index = 0.4 + 1.8 * std::exp(-t / 0.3);
    const double modulator = std::sin(2.0 * kPi * hz_ * 3.5 * t);
    const double s = std::sin(2.0 * kPi * hz_ * t + index * modulator);
    return static_cast<float>(s * std::exp(-t / 0.9)) * Attack(t, 0.002) * velocity_ * TailFade(k, length_, Frames(0.2));
  }

 private:
  double hz_;
  float velocity_;
};

class Bass : public MonoVoice<Bass> {
 public:
  // gate is how long the note is held; the release is added to it, so the voice sounds 30 ms past
  // the gate.
  Bass(int64_t start, int64_t gate, double note, float velocity, const BassPatch& patch)
      : MonoVoice(start, gate + Frames(kRelease), Placement{0.0f, 0.0f, 0.0f, true}),
        gate_(gate),
        hz_(MidiToHz(note)),
        velocity_(velocity),
        patch_(patch) {
    // Offsets one saw against the other so that their jumps do not coincide at the start of the
    // note.
    upper_.SetPhase(0.37);
  }
  float Tick(int64_t k) {
    const double t = Seconds(k);
    if ((k % kFilterStep) == 0) {
      const double cutoff = patch_.cutoff + patch_.envAmount * std::exp(-t / patch_.envDecay);
      stage1_.Set(cutoff, patch_.resonance);
      // The second stage steepens the slope. Its low Q adds no peak of its own, so the patch's
      // resonance acts through the first stage alone.
      stage2_.Set(cutoff, 0.6);
    }
    // The factor 1.006 is a detune of about 10 cents, which makes the two saws beat slowly against
    // each other.
    const float raw = 0.55f * lower_.Tick(hz_) + 0.45f * upper_.Tick(hz_ * 1.006);
    const float filtered = stage2_.Low(stage1_.Low(raw));
    subPhase_ += hz_ / kRate;
    const float sub = static_cast<float>(std::sin(2.0 * kPi * subPhase_));
    // The sine joins after the filters, so a low cutoff does not thin the bottom. Dividing by
    // tanh(drive) maps an input of 1 to 1 for any drive, so drive changes the colour more than the
    // peak level; it must not be zero.
    const float body = std::tanh(patch_.drive * (filtered + 0.75f * sub)) / std::tanh(patch_.drive);
    return 0.6f * body * Gate(k) * velocity_;
  }

 private:
  static constexpr double kRelease = 0.03;
  float Gate(int64_t k) const {
    const float on = Attack(Seconds(k), 0.003);
    if (k < gate_) return on;
    // Linear release: 15 ms after the gate the gain is half, and it reaches zero where the voice
    // ends.
    return on * std::max(0.0f, 1.0f - static_cast<float>(Seconds(k - gate_) / kRelease));
  }

  int64_t gate_;
  double hz_;
  float velocity_;
  BassPatch patch_;
  Saw lower_, upper_;
  Svf stage1_, stage2_;
  double subPhase_ = 0.0;
};

// Chord pad: four detuned saws per note spread left and right, a slowly moving low-pass.
class Pad : public Voice {
 public:
  Pad(int64_t start, int64_t gate, const std::vector<int>& notes, float velocity, const PadPatch& patch, float reverb,
      uint32_t seed)
      : Voice(start), gate_(gate), length_(gate + Frames(patch.release)), patch_(patch), reverb_(reverb) {
    Rng phases(seed);
    // Uncorrelated notes add in power, so the level falls with the square root of their number:
    // four notes at velocity 1 get 0.16 each. The lower bound of 1 avoids a division by zero for
    // an empty chord.
    const float level = velocity * 0.32f / std::sqrt(static_cast<float>(std::max<size_t>(notes.size(), 1)));
    level_ = level;
    static const double kSpread[4] = {-0.5, -1.0 / 6.0, 1.0 / 6.0, 0.5};
    for (int note : notes) {
      for (int i = 0; i < 4; ++i) {
        Osc osc;
        // detune is the full width of the spread in semitones: with 0.2 the outer saws lie 0.1
        // below and above the note.
        osc.hz = MidiToHz(note + kSpread[i] * patch.detune);
        // Random starting phases prevent the saws from lining up into one loud edge at the start
        // of the chord.
        osc.saw.SetPhase((phases.NextU() >> 8) / 16777216.0);
        // Alternating sides puts offsets -1/2 and 1/6 on the left and -1/6 and 1/2 on the right,
        // so both sides beat, but differently.
        osc.left = (i % 2) == 0;
        oscs_.push_back(osc);
      }
    }
  }

  bool Render(Buses& buses, int64_t t0) override {
    const int first = static_cast<int>(std::max<int64_t>(0, start_ - t0));
    for (int i = first; i < buses.frames; ++i) {
      const int64_t k = t0 + i - start_;
      if (k >= length_) return false;
      const double t = Seconds(k);
      if ((k % kFilterStep) == 0) {
        // The filter movement follows the time in the piece, not in the voice, so successive or
        // overlapping chords with the same patch share one continuous sweep. The cutoff moves by
        // 30 percent either way, and the 1.3 radians between the sides keep the stereo image
        // moving.
        const double absolute = Seconds(start_ + k);
        filterL_.Set(patch_.cutoff * (1.0 + 0.3 * std::sin(2.0 * kPi * patch_.lfoRate * absolute)), 0.8);
        filterR_.Set(patch_.cutoff * (1.0 + 0.3 * std::sin(2.0 * kPi * patch_.lfoRate * absolute + 1.3)), 0.8);
      }
      float l = 0.0f, r = 0.0f;
      for (Osc& osc : oscs_) (osc.left ? l : r) += osc.saw.Tick(osc.hz);
      const float env = Envelope(k, t) * level_;
      l = filterL_.Low(l) * env;
      r = filterR_.Low(r) * env;
      buses.musL[i] += l;
      buses.musR[i] += r;
      buses.rev[i] += (l + r) * reverb_;
    }
    return t0 + buses.frames - start_ < length_;
  }

 private:
  struct Osc {
    double hz;
    Saw saw;
    bool left;
  };
  float Envelope(int64_t k, double t) const {
    // Raised-cosine rise, flat at both ends. It goes on during the release, so a chord shorter
    // than its attack fades from whatever level it has reached.
    const float rise = t >= patch_.attack ? 1.0f : static_cast<float>(0.5 - 0.5 * std::cos(kPi * t / patch_.attack));
    if (k < gate_) return rise;
    return rise * std::max(0.0f, 1.0f - static_cast<float>(Seconds(k - gate_) / patch_.release));
  }

  int64_t gate_, length_;
  PadPatch patch_;
  float reverb_;
  float level_;
  std::vector<Osc> oscs_;
  Svf filterL_, filterR_;
};

class Pluck : public MonoVoice<Pluck> {
 public:
  Pluck(int64_t start, int64_t gate, double note, float velocity, float brightness, const Placement& where)
      : MonoVoice(start, gate + Frames(kRelease), where),
        gate_(gate),
        hz_(MidiToHz(note)),
        velocity_(velocity),
        brightness_(brightness) {
    octave_.SetPhase(0.25);
  }
  float Tick(int64_t k) {
    const double t = Seconds(k);
    // The filter closes quickly from a height set by the brightness: 0.5 starts at 2860 Hz and
    // settles towards 260 Hz, so the attack is bright and the rest is dull.
    if ((k % kFilterStep) == 0) filter_.Set(260.0 + brightness_ * 5200.0 * std::exp(-t / 0.085), 1.3);
    const float raw = main_.Tick(hz_) + 0.45f * octave_.Tick(hz_ * 2.0);
    float env = static_cast<float>(std::exp(-t / 0.2)) * Attack(t, 0.002);
    // The gate shortens a note that is still ringing; the decay above already runs from the start,
    // so a long gate does not sustain it.
    if (k >= gate_) env *= std::max(0.0f, 1.0f - static_cast<float>(Seconds(k - gate_) / kRelease));
    return filter_.Low(raw) * env * velocity_;
  }

 private:
  static constexpr double kRelease = 0.06;
  int64_t gate_;
  double hz_;
  float velocity_, brightness_;
  Saw main_, octave_;
  Svf filter_;
};

class Lead : public MonoVoice<Lead> {
 public:
  Lead(int64_t start, int64_t gate, double note, float velocity, const LeadPatch& patch, const Placement& where)
      : MonoVoice(start, gate + Frames(patch.release), where),
        gate_(gate),
        note_(note),
        velocity_(velocity),
        patch_(patch) {
    saws_[1].SetPhase(0.31);
    saws_[2].SetPhase(0.67);
  }
  float Tick(int64_t k) {
    const double t = Seconds(k);
    if ((k % kFilterStep) == 0) {
      // Vibrato waits 0.16 s and then grows over 0.3 s: half depth at 0.31 s, full at 0.46 s.
      // Short notes therefore stay straight.
      const double depth = patch_.vibrato * std::clamp((t - 0.16) / 0.3, 0.0, 1.0);
      // Depth is in semitones because it is added to the note number. hz_ is refreshed at frame 0
      // before the saws read it, so its initial value is not heard.
      hz_ = MidiToHz(note_ + depth * std::sin(2.0 * kPi * 5.3 * t));
      filter_.Set(patch_.cutoff + patch_.envAmount * std::exp(-t / 0.22), 0.9);
    }
    // One saw is raised and one lowered by the same ratio, which keeps the perceived pitch on the
    // note.
    const double spread = std::pow(2.0, patch_.detune / 12.0);
    const float raw = saws_[0].Tick(hz_) + 0.8f * saws_[1].Tick(hz_ * spread) + 0.8f * saws_[2].Tick(hz_ / spread) +
                      0.35f * sub_.Tick(hz_ * 0.5);
    return filter_.Low(raw) * 0.3f * Envelope(k, t) * velocity_;
  }

 private:
  float Envelope(int64_t k, double t) const {
    float level = Attack(t, patch_.attack);
    // Settles from full level to 72 percent, which accents the start of the note.
    level *= 0.72f + 0.28f * static_cast<float>(std::exp(-t / 0.3));
    if (k >= gate_) level *= std::max(0.0f, 1.0f - static_cast<float>(Seconds(k - gate_) / patch_.release));
    return level;
  }

  int64_t gate_;
  double note_;
  float velocity_;
  LeadPatch patch_;
  Saw saws_[3], sub_;
  Svf filter_;
  double hz_ = 440.0;
};

// Steps a generator shared by the whole process. The seeds depend on the order in which voices are
// made: the same order gives the same sound on each run, while adding or moving a seeded voice
// changes the noise of those after it.
uint32_t NextSeed() {
  static uint32_t counter = 0x5eed0001u;
  counter = counter * 1664525u + 1013904223u;
  return counter;
}

// ---- effects ----

class Comb {
 public:
  explicit Comb(int size) : buffer_(static_cast<size_t>(size), 0.0f) {}
  // The buffer length is the delay: the slot read here was written one full turn ago and is then
  // reused. The low-pass in store_ sits inside the loop, so high frequencies lose more on each
  // pass than low ones. feedback must stay below 1 for the sound to die away.
  float Process(float in, float feedback, float damp) {
    const float out = buffer_[index_];
    store_ = out * (1.0f - damp) + store_ * damp;
    buffer_[index_] = in + store_ * feedback;
    if (++index_ == buffer_.size()) index_ = 0;
    return out;
  }

 private:
  std::vector<float> buffer_;
  size_t index_ = 0;
  float store_ = 0.0f;
};

class AllPass {
 public:
  explicit AllPass(int size) : buffer_(static_cast<size_t>(size), 0.0f) {}
  // Smears the comb output into denser reflections with little change of tone. The old value has
  // to be read before its slot is overwritten.
  float Process(float in) {
    const float delayed = buffer_[index_];
    buffer_[index_] = in + delayed * 0.5f;
    if (++index_ == buffer_.size()) index_ = 0;
    return delayed - in;
  }

 private:
  std::vector<float> buffer_;
  size_t index_ = 0;
};

// Schroeder-Moorer reverb with the classic comb and all-pass tunings.
class Reverb {
 public:
  Reverb() {
    static const int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int kAllPasses[4] = {556, 441, 341, 225};
    for (int size : kCombs) {
      combsL_.emplace_back(size);
      // The right delays are 23 frames longer, so one mono send yields two different tails.
      combsR_.emplace_back(size + kStereoSpread);
    }
    for (int size : kAllPasses) {
      allPassL_.emplace_back(size);
      allPassR_.emplace_back(size + kStereoSpread);
    }
  }
  void Process(float in, float& left, float& right) {
    // Eight combs with feedback 0.9 each build a steady input up about tenfold, so the input is
    // scaled down to compensate: 0.015 x 8 x 10 = 1.2.
    const float input = in * 0.015f;
    float l = 0.0f, r = 0.0f;
    for (size_t i = 0; i < combsL_.size(); ++i) {
      l += combsL_[i].Process(input, kFeedback, kDamp);
      r += combsR_[i].Process(input, kFeedback, kDamp);
    }
    // The combs run in parallel and are summed, whereas the all-passes run in series on that sum.
    for (size_t i = 0; i < allPassL_.size(); ++i) {
      l = allPassL_[i].Process(l);
      r = allPassR_[i].Process(r);
    }
    left = l * 2.6f + r * 0.2f;
    right = r * 2.6f + l * 0.2f;
  }

 private:
  static constexpr int kStereoSpread = 23;
  static constexpr float kFeedback = 0.90f;
  static constexpr float kDamp = 0.3f;
  std::vector<Comb> combsL_, combsR_;
  std::vector<AllPass> allPassL_, allPassR_;
};

// Ping-pong echo: the input enters on the left and bounces between the sides.
class Echo {
 public:
  Echo() : left_(kSize, 0.0f), right_(kSize, 0.0f) {}
  // The bounds keep the read position inside the line and at least 16 frames behind the write
  // position, clear of the slot about to be written.
  void SetTarget(double seconds) { target_ = std::clamp(seconds * kRate, 16.0, kSize - 4.0); }
  void Process(float in, float& outL, float& outR) {
    // The first call adopts the target at once; later changes glide, closing 0.02 percent of the
    // gap per frame. A tempo change thus bends the pitch of the echoes briefly instead of
    // clicking.
    if (delay_ <= 0.0) delay_ = target_;
    delay_ += (target_ - delay_) * 0.0002;
    const float l = Read(left_, delay_);
    const float r = Read(right_, delay_);
    // The crossing happens here: the left line is fed from the right output and the right line
    // from the left. An impulse is heard left after one delay and right after two, scaled by 0.42
    // and dulled by the damping on each crossing.
    dampL_ += (r - dampL_) * 0.35f;
    dampR_ += (l - dampR_) * 0.35f;
    // Follows the low end of the input, which is subtracted on writing so that bass does not pile
    // up in the echoes.
    highIn_ += (in - highIn_) * 0.03f;
    left_[write_] = (in - highIn_) + kFeedback * dampL_;
    right_[write_] = kFeedback * dampR_;
    if (++write_ == kSize) write_ = 0;
    outL = l;
    outR = r;
  }

 private:
  static constexpr size_t kSize = 2 * kRate;
  static constexpr float kFeedback = 0.42f;
  // Interpolates between two samples, as the gliding delay is rarely a whole number. With write_
  // 10 and delay 16.25 the position is kSize - 6.25, which is index kSize - 7 and fraction 0.75.
  float Read(const std::vector<float>& line, double delay) const {
    double position = static_cast<double>(write_) - delay;
    if (position < 0.0) position += kSize;
    const size_t index = static_cast<size_t>(position);
    const float fraction = static_cast<float>(position - static_cast<double>(index));
    const size_t next = index + 1 == kSize ? 0 : index + 1;
    return line[index] + (line[next] - line[index]) * fraction;
  }

  std::vector<float> left_, right_;
  size_t write_ = 0;
  double delay_ = 0.0, target_ = 0.3 * kRate;
  float dampL_ = 0.0f, dampR_ = 0.0f, highIn_ = 0.0f;
};

// One-pole high-pass at about 15 Hz: the kick's and the boom's asymmetric first cycles leave an offset.
class DcBlocker {
 public:
  float Process(float in) {
    // A constant input cancels in the difference, and what remains in out_ decays, while faster
    // changes pass almost unchanged.
    out_ = in - in_ + 0.99786f * out_;
    in_ = in;
    return out_;
  }

 private:
  float in_ = 0.0f, out_ = 0.0f;
};

// Gain of the music bus at `since` frames after a kick of the given depth.
float DuckGain(int64_t since, float depth) {
  const double t = Seconds(since);
  const double shape = t < 0.004 ? t / 0.004 : std::exp(-(t - 0.004) / 0.11);
  return 1.0f - depth * static_cast<float>(shape);
}

}  // namespace

// Note 69 is 440 Hz and 12 steps double the frequency, so 81 is 880 Hz. Fractional notes are
// valid; detune and vibrato depend on that.
double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

float Saw::Tick(double hz) {
  const double dt = hz / kRate;
  const float value = static_cast<float>(2.0 * phase_ - 1.0) - PolyBlep(phase_, dt);
  phase_ += dt;
  // One subtraction is enough as long as hz stays below the sample rate.
  if (phase_ >= 1.0) phase_ -= 1.0;
  return value;
}

// Leaves the filter's state alone, so a voice can retune while it sounds. The clamp keeps tan away
// from half the sample rate, where it grows without bound. q must not be zero.
void Svf::Set(double hz, double q) {
  hz = std::clamp(hz, 10.0, kRate * 0.45);
  g_ = static_cast<float>(std::tan(kPi * hz / kRate));
  k_ = static_cast<float>(1.0 / q);
  a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

// One step yields the three outputs together and advances the state. Low, BandPass and HighPass
// each make such a step, so calling two of them for the same frame would run the filter twice.
void Svf::Tick(float in, float& low, float& band, float& high) {
  const float v3 = in - ic2_;
  const float v1 = a1_ * ic1_ + a2_ * v3;
  const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  ic1_ = 2.0f * v1 - ic1_;
  ic2_ = 2.0f * v2 - ic2_;
  low = v2;
  band = v1;
  high = in - k_ * v1 - v2;
}

float Svf::Low(float in) {
  float low, band, high;
  Tick(in, low, band, high);
  return low;
}

float Svf::BandPass(float in) {
  float low, band, high;
  Tick(in, low, band, high);
  return band;
}

float Svf::HighPass(float in) {
  float low, band, high;
  Tick(in, low, band, high);
  return high;
}

std::unique_ptr<Voice> MakeKick(int64_t start, float velocity) { return std::make_unique<Kick>(start, velocity); }
std::unique_ptr<Voice> MakeSnare(int64_t start, float velocity, float reverb) {
  return std::make_unique<Snare>(start, velocity, reverb, NextSeed());
}
std::unique_ptr<Voice> MakeClap(int64_t start, float velocity) {
  return std::make_unique<Clap>(start, velocity, NextSeed());
}
std::unique_ptr<Voice> MakeHat(int64_t start, float velocity, bool open, float pan) {
  return std::make_unique<Hat>(start, velocity, open, pan, NextSeed());
}
std::unique_ptr<Voice> MakeCrash(int64_t start, float velocity) {
  return std::make_unique<Wash>(start, Frames(3.2), velocity, Wash::Kind::kCrash, NextSeed());
}
std::unique_ptr<Voice> MakeImpact(int64_t start, float velocity) { return std::make_unique<Impact>(start, velocity); }
// The swell peaks and stops at start + length, so the drop it leads to belongs on that frame.
std::unique_ptr<Voice> MakeRiser(int64_t start, int64_t length, float velocity) {
  return std::make_unique<Wash>(start, length, velocity, Wash::Kind::kRiser, NextSeed());
}
std::unique_ptr<Voice> MakeBell(int64_t start, double note, float velocity, const Placement& where) {
  return std::make_unique<Bell>(start, note, velocity, where);
}
std::unique_ptr<Voice> MakeBass(int64_t start, int64_t length, double note, float velocity, const BassPatch& patch) {
  return std::make_unique<Bass>(start, length, note, velocity, patch);
}
// length is the held time; the patch's release is added after it.
std::unique_ptr<Voice> MakePad(int64_t start, int64_t length, const std::vector<int>& notes, float velocity,
                               const PadPatch& patch, float reverb) {
  return std::make_unique<Pad>(start, length, notes, velocity, patch, reverb, NextSeed());
}
std::unique_ptr<Voice> MakePluck(int64_t start, int64_t length, double note, float velocity, float brightness,
                                 const Placement& where) {
  return std::make_unique<Pluck>(start, length, note, velocity, brightness, where);
}
std::unique_ptr<Voice> MakeLead(int64_t start, int64_t length, double note, float velocity, const LeadPatch& patch,
                                const Placement& where) {
  return std::make_unique<Lead>(start, length, note, velocity, patch, where);
}

// Takes ownership. Voices may be added in any order, since Render sorts them by start.
void Mixer::Add(std::unique_ptr<Voice> voice) { voices_.push_back(std::move(voice)); }

void Mixer::Duck(int64_t at, float depth) { ducks_.emplace_back(at, depth); }

void Mixer::SetDelayTime(int64_t at, double seconds) { delayTimes_.emplace_back(at, seconds); }

// Renders exactly the given number of frames; voices and tails still sounding at that point are
// cut off.
std::vector<float> Mixer::Render(int64_t frames) {
  std::stable_sort(voices_.begin(), voices_.end(), [](const auto& a, const auto& b) { return a->start() < b->start(); });
  // Pairs sort by time and then by value, so when two ducks share a frame the deeper one comes
  // last and wins.
  std::stable_sort(ducks_.begin(), ducks_.end());
  std::stable_sort(delayTimes_.begin(), delayTimes_.end());

  std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
  std::vector<float> bus(kBlock * 6);
  Buses buses;
  buses.drumL = bus.data();
  buses.drumR = buses.drumL + kBlock;
  buses.musL = buses.drumR + kBlock;
  buses.musR = buses.musL + kBlock;
  buses.rev = buses.musR + kBlock;
  buses.dly = buses.rev + kBlock;

  Reverb reverb;
  Echo echo;
  DcBlocker dcLeft, dcRight;
  // Borrowed pointers, valid because voices_ is not changed until the loop is over.
  std::vector<Voice*> active;
  size_t nextVoice = 0, nextDuck = 0, nextDelay = 0;
  // Before the first kick the depth is zero, so the music bus plays at full gain.
  int64_t duckAt = -kRate * 10;
  float duckDepth = 0.0f;

  for (int64_t t0 = 0; t0 < frames; t0 += kBlock) {
    // The last block may be shorter, and voices must stop at buses.frames rather than at kBlock.
    buses.frames = static_cast<int>(std::min<int64_t>(kBlock, frames - t0));
    std::fill(bus.begin(), bus.end(), 0.0f);
    // The sort makes one forward pass sufficient: a voice joins in the block that contains its
    // first frame.
    while (nextVoice < voices_.size() && voices_[nextVoice]->start() < t0 + buses.frames)
      active.push_back(voices_[nextVoice++].get());
    // The predicate does the rendering, so it has to run once per voice; erase_if on a vector
    // guarantees that.
    std::erase_if(active, [&](Voice* voice) { return !voice->Render(buses, t0); });

    for (int i = 0; i < buses.frames; ++i) {
      const int64_t t = t0 + i;
      // Events take effect on their exact frame rather than at the block border, which keeps the
      // duck aligned with the kick.
      while (nextDuck < ducks_.size() && ducks_[nextDuck].first <= t) {
        duckAt = ducks_[nextDuck].first;
        duckDepth = ducks_[nextDuck++].second;
      }
      while (nextDelay < delayTimes_.size() && delayTimes_[nextDelay].first <= t)
        echo.SetTarget(delayTimes_[nextDelay++].second);
      const float duck = DuckGain(t - duckAt, duckDepth);
      float echoL, echoR, roomL, roomR;
      echo.Process(buses.dly[i], echoL, echoR);
      // The echo is processed first because a quarter of its output goes into the reverb.
      reverb.Process(buses.rev[i] + 0.25f * (echoL + echoR), roomL, roomR);
      // The duck applies to the dry music alone; drums, echo and room keep their level.
      out[2 * t] = dcLeft.Process(buses.drumL[i] + buses.musL[i] * duck + 0.55f * echoL + roomL);
      out[2 * t + 1] = dcRight.Process(buses.drumR[i] + buses.musR[i] * duck + 0.55f * echoR + roomR);
    }
  }
  // Voices carry their playing state and cannot be rendered again, so they are released here.
  voices_.clear();
  return out;
}

void Master(std::vector<float>& interleaved, float loudRms, float ceiling) {
  const size_t frames = interleaved.size() / 2;
  if (frames == 0) return;
  // Level: the 90th percentile of one-second loudness goes to loudRms.
  std::vector<double> windows;
  for (size_t first = 0; first < frames; first += kRate) {
    const size_t last = std::min(frames, first + kRate);
    double sum = 0.0;
    for (size_t i = 2 * first; i < 2 * last; ++i) sum += static_cast<double>(interleaved[i]) * interleaved[i];
    // Divides by the samples really in the window, so a shorter last window is not measured as too
    // quiet.
    windows.push_back(std::sqrt(sum / static_cast<double>(2 * (last - first))));
  }
  std::sort(windows.begin(), windows.end());
  // For 175 windows this is index 157 in rising order. A percentile ignores quiet passages that
  // would drag an average down. The index stays in range even for a single window.
  const double loud = windows[windows.size() * 9 / 10];
  // Near-silent input keeps its level instead of being multiplied by a huge gain.
  const float gain = loud > 1e-9 ? static_cast<float>(loudRms / loud) : 1.0f;
  for (float& sample : interleaved) sample *= gain;

  // Peak limiter: the smallest gain needed within the look-ahead, released slowly, then smoothed
  // over the look-ahead so that the gain is already down when the peak arrives.
  constexpr size_t kLookAhead = 96;
  // Per-frame step for a release time constant of 80 ms.
  const float release = static_cast<float>(1.0 - std::exp(-1.0 / (0.08 * kRate)));
  std::vector<float> need(frames);
  for (size_t i = 0; i < frames; ++i) {
    const float peak = std::max(std::fabs(interleaved[2 * i]), std::fabs(interleaved[2 * i + 1]));
    // With a ceiling of 0.9, a peak of 1.8 needs 0.5. Both channels share one gain, so limiting
    // does not shift the stereo image.
    need[i] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  std::vector<float> held(frames);
  std::deque<size_t> window;  // indices of increasing need
  float hold = 1.0f;
  // Runs backwards so that the window holds the frames ahead of i. The decrement in the condition
  // lets an unsigned index reach 0.
  for (size_t i = frames + kLookAhead; i-- > 0;) {
    if (i < frames) {
      while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
      // Entries with an equal or larger need were dropped first, as this nearer frame outlasts
      // them in the window. The front is therefore the smallest need.
      window.push_back(i);
    }
    while (!window.empty() && window.front() >= i + kLookAhead) window.pop_front();
    // The smallest need from frame i to i + 95. A peak at frame 1000 lowers held from frame 905
    // onwards.
    if (i < frames) held[i] = window.empty() ? 1.0f : need[window.front()];
  }
  double sum = 0.0;
  std::deque<float> recent;
  for (size_t i = 0; i < frames; ++i) {
    // Drops at once when a lower gain is needed and climbs back slowly.
    hold = std::min(held[i], hold + (1.0f - hold) * release);
    recent.push_back(hold);
    sum += hold;
    if (recent.size() > kLookAhead) {
      sum -= recent.front();
      recent.pop_front();
    }
    // At a peak, the averaged values all lie at or below its need, so the average does too: with
    // need 0.5 at frame 1000, the gain slides down from frame 905 and is at most 0.5 on arrival.
    // Dividing by the actual count keeps this true in the first 95 frames.
    const float g = static_cast<float>(sum / static_cast<double>(recent.size()));
    interleaved[2 * i] *= g;
    interleaved[2 * i + 1] *= g;
  }
}

}  // namespace music
