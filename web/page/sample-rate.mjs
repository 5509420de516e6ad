// The sample rate a sound file says it has, read from its header, so that the browser decodes it
// at that rate and the page renders the samples the file holds (a decoder resamples to the rate of
// the context it decodes in). WAV (RIFF, RF64), FLAC, Ogg (Vorbis, Opus, FLAC) and MP3 are read;
// for anything else, or a header that does not parse, it gives null and the caller picks a rate.
//
// The bytes are hostile: every read is checked against the length, and the walk over RIFF chunks
// is bounded by the bytes themselves.

const kLowest = 3000, kHighest = 768000;  // what a decoding context accepts

function ascii(bytes, at, length) {
  if (at < 0 || at + length > bytes.length) return '';
  return String.fromCharCode(...bytes.subarray(at, at + length));
}

function u32le(b, at) { return at + 4 <= b.length ? (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) + b[at + 3] * 2 ** 24 : -1; }

function plausible(rate) {
  return Number.isInteger(rate) && rate >= kLowest && rate <= kHighest ? rate : null;
}

function riffRate(b) {
  let at = 12;
  while (at + 8 <= b.length) {
    const id = ascii(b, at, 4);
    const size = u32le(b, at + 4);
    if (id === 'fmt ') return plausible(u32le(b, at + 12));
    if (size < 0) return null;
    at += 8 + size + (size & 1);
  }
  return null;
}

// FLAC's STREAMINFO: 20 bits of rate at byte 18 of the block's body.
function flacRate(b, body) {
  if (body + 13 > b.length) return null;
  return plausible((b[body + 10] << 12) | (b[body + 11] << 4) | (b[body + 12] >> 4));
}

function oggRate(b) {
  // The first page's first packet: its header is 27 bytes plus the segment table.
  const segments = b.length > 26 ? b[26] : -1;
  if (segments < 0) return null;
  const packet = 27 + segments;
  if (ascii(b, packet + 1, 6) === 'vorbis' && b[packet] === 1) return plausible(u32le(b, packet + 12));
  if (ascii(b, packet, 8) === 'OpusHead') return 48000;  // Opus always decodes at 48 kHz
  if (ascii(b, packet + 1, 4) === 'FLAC' && ascii(b, packet + 9, 4) === 'fLaC') return flacRate(b, packet + 17);
  return null;
}

// MP3: the first frame header after an ID3v2 tag, if any. Its version and rate index give the
// rate (MPEG-1, 2 and 2.5).
function mp3Rate(b) {
  let at = 0;
  if (ascii(b, 0, 3) === 'ID3' && b.length >= 10) {
    at = 10 + ((b[6] & 0x7f) << 21) + ((b[7] & 0x7f) << 14) + ((b[8] & 0x7f) << 7) + (b[9] & 0x7f);
  }
  if (at + 4 > b.length || b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) return null;
  const version = (b[at + 1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const layer = (b[at + 1] >> 1) & 3;
  const index = (b[at + 2] >> 2) & 3;
  if (version === 1 || layer === 0 || index === 3) return null;
  return [11025, 12000, 8000][index] * (version === 3 ? 4 : version === 2 ? 2 : 1);
}

export function headerSampleRate(buffer) {
  const b = new Uint8Array(buffer);
  const magic = ascii(b, 0, 4);
  if ((magic === 'RIFF' || magic === 'RF64') && ascii(b, 8, 4) === 'WAVE') return riffRate(b);
  if (magic === 'fLaC') return flacRate(b, 8);
  if (magic === 'OggS') return oggRate(b);
  return mp3Rate(b);
}
