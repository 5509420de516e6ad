// The dispatcher: every host request other than audio and parameter values arrives here, by code,
// and becomes a call of one of the object's virtual operations. Any host thread.
#include <cmath>

#include "frame/audioeffect.h"

VstIntPtr AudioEffect::dispatcher(std::int32_t opCode, std::int32_t index, VstIntPtr value,
                                  void* ptr, float opt) {
    VstIntPtr answer = 0;
    if (static_cast<std::uint32_t>(opCode) >= static_cast<std::uint32_t>(effNumOpcodes)) {
        return answer;
    }

    switch (opCode) {
        case effOpen: open(); break;
        case effClose: close(); break;

        case effSetProgram:
            // The bank has entries 0 to numPrograms - 1 only: a negative number is turned away
            // here, as a number past the end is.
            if (value >= 0 && value < numPrograms) {
                setProgram(static_cast<std::int32_t>(value));
            }
            break;
        case effGetProgram: answer = getProgram(); break;
        case effSetProgramName: setProgramName(static_cast<char*>(ptr)); break;
        case effGetProgramName: getProgramName(static_cast<char*>(ptr)); break;

        case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); break;
        case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); break;
        case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); break;

        case effGetVu:
            // Rounded to nearest, ties to even, in the rounding mode the system never changes.
            answer = static_cast<VstIntPtr>(std::lrint(static_cast<double>(getVu()) * 32767.0));
            break;

        case effSetSampleRate: setSampleRate(opt); break;
        case effSetBlockSize: setBlockSize(static_cast<std::int32_t>(value)); break;
        case effMainsChanged:
            if (value == 0) {
                suspend();
            } else {
                resume();
            }
            break;

        // No editor: these answer 0 and touch nothing, ptr included.
        case effEditGetRect:
        case effEditOpen:
        case effEditClose:
        case effEditDraw:
        case effEditMouse:
        case effEditKey:
        case effEditIdle:
        case effEditTop:
        case effEditSleep: break;

        case effIdentify: answer = fourCharCode('N', 'v', 'E', 'f'); break;

        case effGetChunk: answer = getChunk(static_cast<void**>(ptr), index != 0 ? 1 : 0); break;
        case effSetChunk:
            answer = setChunk(ptr, static_cast<std::int32_t>(value), index != 0 ? 1 : 0);
            break;

        default: break;
    }
    return answer;
}
