// Loads the plug-in's WebAssembly module (envelopefilter.wasm) and gives what a host needs of it:
// its memory, the function table through which the record's functions are called, `main`, and
// the tool's preset reader and writer. The same code runs in Node, in a page and inside an
// AudioWorkletGlobalScope (which has no fetch and no TextDecoder: nothing here needs them).
//
//   const module = await compileEffectModule(bytesOrUrl);     // a WebAssembly.Module
//   const effects = await EffectModule.instantiate(module);   // or EffectModule.instantiateSync
//
// A WebAssembly.Module can be posted to a worklet (processorOptions), so a page compiles once and
// every processor instantiates it synchronously in its constructor.

// The module's imports: the C library's exit alone, reached only by an abort inside the module.
function importsFor(module) {
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') {
      throw new Error(`envelopefilter.wasm imports a ${kind} ${from}.${name}: not a module of this build`);
    }
    (imports[from] ??= {})[name] = (...args) => {
      throw new Error(`envelopefilter.wasm called ${from}.${name}(${args.join(', ')}): it stopped`);
    };
  }
  return imports;
}

// A host callback's form, (effect, opcode, index, value, ptr, opt) -> answer: five 32-bit
// integers and a float in, a 32-bit integer out (pointers and pointer-sized values are 32-bit in
// this module). A tiny module of its own turns a JS function into a WebAssembly function of that
// form, which the function table can hold.
const kCallbackWrapper = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // "\0asm", version 1
  0x01, 0x0b, 0x01, 0x60, 0x06, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7d, 0x01, 0x7f, // type: the form
  0x02, 0x07, 0x01, 0x01, 0x65, 0x01, 0x66, 0x00, 0x00, // import "e" "f", that type
  0x07, 0x05, 0x01, 0x01, 0x66, 0x00, 0x00, // export it as "f"
]);
let callbackWrapper = null;

// Compiles the module from its bytes (ArrayBuffer, a typed array), a fetch Response, or a URL
// (fetched: a page, not a worklet; in Node read the file and pass its bytes).
export async function compileEffectModule(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (typeof source === 'string' || source instanceof URL) source = await fetch(source);
  if (typeof Response !== 'undefined' && source instanceof Response) {
    if (!source.ok) throw new Error(`${source.url}: ${source.status} ${source.statusText}`);
    source = await source.arrayBuffer();
  }
  return WebAssembly.compile(source);
}

export class EffectModule {
  // Instantiates a compiled module (a WebAssembly.Module); the Sync form is for a worklet's
  // processor constructor, which cannot wait.
  static async instantiate(module) {
    return new EffectModule(await WebAssembly.instantiate(module, importsFor(module)));
  }
  static instantiateSync(module) {
    return new EffectModule(new WebAssembly.Instance(module, importsFor(module)));
  }

  constructor(instance) {
    this.exports = instance.exports;
    this.memory = this.exports.memory;
    this.table = this.exports.__indirect_function_table;
    this.exports._initialize(); // the C++ run-time's constructors
  }

  // Views of the memory (it does not grow, but a view is taken afresh each time all the same).
  get u8() { return new Uint8Array(this.memory.buffer); }
  get i32() { return new Int32Array(this.memory.buffer); }
  get f32() { return new Float32Array(this.memory.buffer); }

  malloc(bytes) {
    const pointer = this.exports.malloc(bytes);
    if (pointer === 0) throw new Error(`envelopefilter.wasm: no memory for ${bytes} bytes`);
    return pointer;
  }
  free(pointer) { this.exports.free(pointer); }

  // The function at a table index: how a record's function pointer is called.
  functionAt(index) { return this.table.get(index); }

  // Puts a JS host callback into the table and gives its index, the function pointer `main`
  // takes. removeFunction gives the slot back (no instance may still call it).
  addFunction(callback) {
    callbackWrapper ??= new WebAssembly.Module(kCallbackWrapper);
    const wrapped = new WebAssembly.Instance(callbackWrapper, { e: { f: callback } }).exports.f;
    const index = this.freeSlots?.pop() ?? this.table.grow(1);
    this.table.set(index, wrapped);
    return index;
  }
  removeFunction(index) {
    this.table.set(index, null);
    (this.freeSlots ??= []).push(index);
  }

  // The plug-in's entry: a new instance's record (its address), or 0.
  main(callbackIndex) { return this.exports.main(callbackIndex); }

  // Text: 0-ended UTF-8 at `pointer` (at most `limit` bytes), and a string written as 0-ended
  // UTF-8 into fresh memory (free it).
  readText(pointer, limit = 1 << 16) {
    const bytes = this.u8;
    let end = pointer;
    while (end < pointer + limit && bytes[end] !== 0) end++;
    return decodeUtf8(bytes.subarray(pointer, end));
  }
  allocText(text, minimumBytes = 0) {
    const encoded = encodeUtf8(text);
    const pointer = this.malloc(Math.max(encoded.length + 1, minimumBytes));
    this.u8.fill(0, pointer, pointer + Math.max(encoded.length + 1, minimumBytes));
    this.u8.set(encoded, pointer);
    return pointer;
  }

  // The tool's preset reader: a program file (bank false) or bank file (bank true) of the plug-in
  // `identity` = {uniqueId, version, numParams, numPrograms}. Gives {programs: [{name,
  // parameters}], currentProgram (null where the file records none)}, or throws an Error whose
  // message is the tool's, naming `source`.
  decodePreset(bytes, identity, { bank = false, source = 'preset' } = {}) {
    const data = this.malloc(Math.max(bytes.length, 1));
    const name = this.allocText(source);
    try {
      this.u8.set(bytes, data);
      const e = this.exports;
      const ok = e.preset_decode(data, bytes.length, bank ? 1 : 0, identity.uniqueId,
        identity.version, identity.numParams, identity.numPrograms, name);
      if (!ok) throw new Error(this.readText(e.preset_error()));
      const programs = [];
      for (let p = 0; p < e.preset_program_count(); p++) {
        const values = e.preset_program_values(p) >> 2;
        programs.push({
          name: this.readText(e.preset_program_name(p)),
          parameters: Array.from(this.f32.subarray(values, values + identity.numParams)),
        });
      }
      const current = e.preset_current_program();
      return { programs, currentProgram: current >= 0 ? current : null };
    } finally {
      this.free(data);
      this.free(name);
      this.exports.preset_clear();
    }
  }

  // The tool's preset writer: `programs` ([{name, parameters}]) as a program file (the first
  // program) or a bank; a Uint8Array of the file's bytes.
  encodePreset(programs, identity, { bank = false } = {}) {
    const e = this.exports;
    e.preset_clear();
    try {
      for (const { name, parameters } of programs) {
        const text = this.allocText(name);
        const values = this.malloc(Math.max(parameters.length, 1) * 4);
        this.f32.set(parameters, values >> 2);
        const ok = e.preset_add_program(text, values, parameters.length);
        this.free(text);
        this.free(values);
        if (!ok) throw new Error(this.readText(e.preset_error()));
      }
      const length = e.preset_encode(bank ? 1 : 0, identity.uniqueId, identity.version,
        identity.numParams, identity.numPrograms);
      if (length < 0) throw new Error(this.readText(e.preset_error()));
      const start = e.preset_bytes();
      return this.u8.slice(start, start + length);
    } finally {
      e.preset_clear();
    }
  }
}

// UTF-8 both ways, for the worklet scope, which lacks TextEncoder and TextDecoder. The decoder is
// the Encoding Standard's: each maximal ill-formed subsequence becomes one U+FFFD, as
// TextDecoder makes it.
export function encodeUtf8(text) {
  const out = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  return Uint8Array.from(out);
}

export function decodeUtf8(bytes) {
  let text = '';
  let codePoint = 0;
  let needed = 0;
  let seen = 0;
  let lower = 0x80;
  let upper = 0xbf;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (needed === 0) {
      if (b <= 0x7f) {
        text += String.fromCharCode(b);
      } else if (b >= 0xc2 && b <= 0xdf) {
        needed = 1;
        codePoint = b & 0x1f;
      } else if (b >= 0xe0 && b <= 0xef) {
        if (b === 0xe0) lower = 0xa0;
        if (b === 0xed) upper = 0x9f;
        needed = 2;
        codePoint = b & 0xf;
      } else if (b >= 0xf0 && b <= 0xf4) {
        if (b === 0xf0) lower = 0x90;
        if (b === 0xf4) upper = 0x8f;
        needed = 3;
        codePoint = b & 0x7;
      } else {
        text += '\ufffd';
      }
      continue;
    }
    if (b < lower || b > upper) {
      text += '\ufffd';
      codePoint = needed = seen = 0;
      lower = 0x80;
      upper = 0xbf;
      i--; // the byte begins what follows
      continue;
    }
    lower = 0x80;
    upper = 0xbf;
    codePoint = (codePoint << 6) | (b & 0x3f);
    if (++seen === needed) {
      text += String.fromCodePoint(codePoint);
      codePoint = needed = seen = 0;
    }
  }
  return needed === 0 ? text : `${text}\ufffd`;
}
