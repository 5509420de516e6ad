// The page's own reader of uncompressed sound files: WAV (RIFF, RF64; PCM, float and their
// extensible forms) and AIFF (AIFF, AIFC 'NONE', 'sowt', 'fl32', 'fl64'). Samples become the
// floats envfilter reads through libsndfile: an integer divided by 2^(bits-1) (8-bit WAV is
// unsigned, 128 its zero), float samples as they stand, doubles rounded to float.
//
// The bytes are hostile: every read is checked against what was read, sizes are clamped to the
// file, the walk over chunks is bounded, and a header that does not hold together is refused
// with a message naming the file.

const kMaxChunks = 4096;

const ascii = (b, at, n) => (at >= 0 && at + n <= b.length ? String.fromCharCode(...b.subarray(at, at + n)) : '');

// The format of `file` (a Blob with a name) if it is a WAV or AIFF file this reader takes:
// { container, encoding: 'int' | 'float', bits, bytesPerSample, littleEndian, channels,
//   sampleRate, dataOffset, frames, blockAlign, extensible (WAVE_FORMAT_EXTENSIBLE) }, or null for another kind of file. Throws an
// Error a person can read for a damaged WAV or AIFF file.
export async function readPcmFormat(file) {
  const readAt = async (at, length) => new Uint8Array(await file.slice(at, at + length).arrayBuffer());
  return pcmFormatOf(readAt, file.size, file.name);
}

// The same over `readAt(at, length)` (an async read of at most `length` bytes at `at`) and the
// file's size.
export async function pcmFormatOf(readAt, size, name = 'the file') {
  const head = await readAt(0, 12);
  const magic = ascii(head, 0, 4), kind = ascii(head, 8, 4);
  if ((magic === 'RIFF' || magic === 'RF64') && kind === 'WAVE') return wavFormat(readAt, size, name, magic === 'RF64');
  if (magic === 'FORM' && (kind === 'AIFF' || kind === 'AIFC')) return aiffFormat(readAt, size, name, kind === 'AIFC');
  return null;
}

const damaged = (name, what) => new Error(`${name}: a damaged sound file (${what}).`);
const unsupported = (name, what) =>
  new Error(`${name}: ${what}, which this page cannot read. Open a WAV or AIFF file of 8-, 16-, 24- or 32-bit ` +
    'integers or 32- or 64-bit floats, FLAC, Ogg or MP3.');

function finish(format, name, size) {
  const { channels, bits, sampleRate } = format;
  if (channels < 1) throw damaged(name, 'no channels');
  if (!(sampleRate >= 1 && sampleRate <= 768000)) throw damaged(name, `a sample rate of ${sampleRate} Hz`);
  const ints = [8, 16, 24, 32], floats = [32, 64];
  if (!(format.encoding === 'int' ? ints : floats).includes(bits)) {
    throw unsupported(name, `${bits}-bit ${format.encoding === 'int' ? 'integer' : 'float'} samples`);
  }
  format.bytesPerSample = bits / 8;
  format.blockAlign = format.bytesPerSample * channels;
  const available = Math.max(0, size - format.dataOffset);
  format.frames = Math.floor(Math.max(0, Math.min(format.dataBytes, available)) / format.blockAlign);
  if (format.framesSaid !== undefined) format.frames = Math.min(format.frames, format.framesSaid);
  delete format.dataBytes;
  delete format.framesSaid;
  return format;
}

async function wavFormat(readAt, size, name, rf64) {
  let format = null, dataSize64 = null;
  let at = 12;
  for (let chunk = 0; chunk < kMaxChunks && at + 8 <= size; chunk++) {
    const h = await readAt(at, 8 + 40);
    if (h.length < 8) break;
    const v = new DataView(h.buffer, h.byteOffset, h.byteLength);
    const id = ascii(h, 0, 4), length = v.getUint32(4, true);
    if (id === 'ds64' && h.length >= 8 + 24) {
      dataSize64 = v.getUint32(16, true) + v.getUint32(20, true) * 2 ** 32;
    } else if (id === 'fmt ') {
      if (length < 16 || h.length < 8 + 16) throw damaged(name, 'its format chunk is too short');
      let tag = v.getUint16(8, true);
      if (tag === 0xfffe) {
        if (length < 40 || h.length < 8 + 40) throw damaged(name, 'its extensible format chunk is too short');
        tag = v.getUint16(8 + 24, true);
      }
      const bits = v.getUint16(22, true);
      const encoding = tag === 1 ? 'int' : tag === 3 ? 'float' : null;
      if (encoding === null) throw unsupported(name, `WAV format ${tag}`);
      const blockAlign = v.getUint16(20, true), channels = v.getUint16(10, true);
      if (blockAlign !== channels * Math.ceil(bits / 8) || bits % 8 !== 0) {
        throw unsupported(name, `${bits}-bit samples in ${blockAlign}-byte frames`);
      }
      format = { container: 'wav', encoding, bits, littleEndian: true, channels, sampleRate: v.getUint32(12, true),
        extensible: v.getUint16(8, true) === 0xfffe };
    } else if (id === 'data') {
      if (!format) throw damaged(name, 'its samples come before their format');
      format.dataOffset = at + 8;
      // 0 and 0xFFFFFFFF say "unknown" (a file written as a stream): the samples run to the end.
      const said = rf64 && length === 0xffffffff && dataSize64 !== null ? dataSize64 : length;
      format.dataBytes = said === 0 || said === 0xffffffff ? Infinity : said;
      return finish(format, name, size);
    }
    at += 8 + length + (length & 1);
  }
  throw damaged(name, format ? 'it holds no samples' : 'it has no format chunk');
}

// IEEE 754 80-bit extended, big-endian, as AIFF gives its rate.
function extended(v, at) {
  const exponent = v.getUint16(at) & 0x7fff;
  const mantissa = v.getUint32(at + 2) * 2 ** 32 + v.getUint32(at + 6);
  return exponent === 0 && mantissa === 0 ? 0 : mantissa * 2 ** (exponent - 16383 - 63);
}

async function aiffFormat(readAt, size, name, aifc) {
  let format = null;
  let at = 12;
  for (let chunk = 0; chunk < kMaxChunks && at + 8 <= size; chunk++) {
    const h = await readAt(at, 8 + 26);
    if (h.length < 8) break;
    const v = new DataView(h.buffer, h.byteOffset, h.byteLength);
    const id = ascii(h, 0, 4), length = v.getUint32(4);
    if (id === 'COMM') {
      if (length < 18 || h.length < 8 + 18) throw damaged(name, 'its COMM chunk is too short');
      const compression = aifc ? ascii(h, 8 + 18, 4) : 'NONE';
      const codes = { NONE: ['int', false], twos: ['int', false], sowt: ['int', true],
        fl32: ['float', false], FL32: ['float', false], fl64: ['float', false], FL64: ['float', false] };
      if (!codes[compression]) throw unsupported(name, `AIFF-C compression "${compression || '?'}"`);
      const [encoding, littleEndian] = codes[compression];
      let bits = v.getUint16(8 + 6);
      if (encoding === 'float') bits = compression.endsWith('64') ? 64 : 32;
      else bits = Math.ceil(bits / 8) * 8;
      format = { container: 'aiff', encoding, bits, littleEndian, channels: v.getUint16(8),
        framesSaid: v.getUint32(8 + 2), sampleRate: Math.round(extended(v, 8 + 8)) };
    } else if (id === 'SSND') {
      if (!format) throw damaged(name, 'its samples come before their format');
      if (length < 8 || h.length < 16) throw damaged(name, 'its SSND chunk is too short');
      format.dataOffset = at + 16 + v.getUint32(8);
      format.dataBytes = length - 8 - v.getUint32(8);
      return finish(format, name, size);
    }
    at += 8 + length + (length & 1);
  }
  throw damaged(name, format ? 'it holds no samples' : 'it has no COMM chunk');
}

// Frames of `format` in `bytes` (whole frames; a partial one at the end is left out) as one
// Float32Array a channel, each `into[c]` at `offset` if given.
export function decodeFrames(format, bytes, into = null, offset = 0) {
  const { channels, bytesPerSample, blockAlign, encoding, bits, littleEndian } = format;
  const frames = Math.floor(bytes.length / blockAlign);
  const out = into ?? Array.from({ length: channels }, () => new Float32Array(frames));
  const scale = 2 ** -(bits - 1);
  if (encoding === 'int' && bits === 16 && littleEndian && bytes.byteOffset % 2 === 0) {
    // The commonest file, straight from the bytes (every platform the page runs on is little-endian).
    const ints = new Int16Array(bytes.buffer, bytes.byteOffset, frames * channels);
    for (let c = 0; c < channels; c++) {
      const channel = out[c];
      for (let i = 0, at = c; i < frames; i++, at += channels) channel[offset + i] = ints[at] * scale;
    }
    return out;
  }
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const read = sampleReader(v, encoding, bits, littleEndian, format.container === 'wav');
  for (let c = 0; c < channels; c++) {
    const channel = out[c];
    for (let i = 0, at = c * bytesPerSample; i < frames; i++, at += blockAlign) {
      channel[offset + i] = encoding === 'float' ? read(at) : Math.fround(Math.fround(read(at)) * scale);
    }
  }
  return out;
}

function sampleReader(v, encoding, bits, le, wav) {
  if (encoding === 'float') return bits === 32 ? (at) => v.getFloat32(at, le) : (at) => Math.fround(v.getFloat64(at, le));
  switch (bits) {
    case 8: return wav ? (at) => v.getUint8(at) - 128 : (at) => v.getInt8(at);
    case 16: return (at) => v.getInt16(at, le);
    case 24: return le ? (at) => (v.getUint8(at) | (v.getUint8(at + 1) << 8) | (v.getInt8(at + 2) << 16))
      : (at) => ((v.getInt8(at) << 16) | (v.getUint8(at + 1) << 8) | v.getUint8(at + 2));
    default: return (at) => v.getInt32(at, le);
  }
}
