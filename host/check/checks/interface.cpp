// How the module meets a host at all: the names LookupCall is bound by, the calling
// convention, and what it does with null pointers.
#include <cstring>

#include "checks/themes.hpp"
#include "helpers.hpp"
#include "inputs.hpp"
#include "stack_probe.hpp"

namespace callbookcheck {
namespace {

using callbookhost::Module;

// Binds one loaded module up to three ways and compares the addresses, with the plain name as the
// reference. A module that lacks another binding only earns a note; a binding that leads elsewhere
// fails.
Outcome checkExports(Subject& subject) {
#if defined(_WIN32)
    Module& module = *subject.module();
    const LookupFn plain = module.bind(Binding::Plain);
    if (plain == nullptr) return fail(module.error());
    std::string missing;
    std::string different;
    for (Binding other : {Binding::Decorated, Binding::Ordinal}) {
        const LookupFn fn = module.bind(other);
        const std::string name = callbookhost::bindingName(other);
        // Null must be tested first: a failed bind also differs from plain and would otherwise be
        // reported as another entry.
        if (fn == nullptr)
            missing += (missing.empty() ? "" : " and ") + name;
        else if (fn != plain)
            different += (different.empty() ? "" : " and ") + name;
    }
    // A differing entry outranks a missing one: if the ordinal leads elsewhere and the decorated
    // name is absent, the check fails and says nothing of the absence.
    if (!different.empty()) return fail(different + " lead to another entry than LookupCall");
    if (!missing.empty())
        return note("LookupCall binds by its plain name; the module has no " + missing);
    return pass("LookupCall, " + callbookhost::bindingName(Binding::Decorated) +
                " and ordinal 1 lead to one entry");
#else
    (void)subject;
    return pass("LookupCall binds by its plain name");
#endif
}

// Sends three calls meant to end differently through the stack probe, since a callee may break the
// convention on one return path only. The first breach ends the check. The callee's answer is not
// looked at, so a record too long for the buffer does not matter here.
Outcome checkConvention(Subject& subject) {
#if defined(ORLIX_HAVE_STACK_PROBE)
    const Settings& s = subject.settings();
    callbookhost::Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    // The table below keeps pointers into this string, so it has to outlive the loop.
    const std::string unknown = unknownCall(s);
    const struct {
        const char* what;
        const char* context;
        const char* call;
    } calls[] = {{"the known callsign", s.context.c_str(), s.call.c_str()},
                 {"an unknown callsign", s.context.c_str(), unknown.c_str()},
                 {"an empty context", "", s.call.c_str()}};
    for (const auto& c : calls) {
        // Zero is the passing value for both, so they start at -1: a result the probe never wrote
        // cannot pass as good.
        int removed = -1, clobbered = -1;
        subject.step(std::string(c.what) + " through the stack probe");
        // The probe's arguments are evaluated between the two readings, so whatever prepares them
        // must leave this state alone.
        const MachineState before = readMachineState();
        orlixCallMeasuringStack(subject.lookup(), readOnlyCopy(InputKind::Context, c.context),
                                readOnlyCopy(InputKind::Call, c.call), buffer.data(), kLargeSize,
                                &removed, &clobbered);
        const MachineState after = readMachineState();
        if (after != before) {
            // Put back before the message is built, as the string code and all later checks would
            // otherwise run under the callee's settings.
            restoreMachineState(before);
            return fail(std::string(c.what) + ": " + describeChange(before, after) +
                        ", which the callee must restore");
        }
        // What the probe saw of the stack pointer and the registers breaks the caller's
        // own state: whatever else fails may follow from it.
        Outcome broken = fail("");
        broken.explains = true;
        // Four arguments of 4 bytes make the 16 that a 32-bit stdcall callee pops itself. Tested
        // ahead of the general case so that the message can name the cause.
        if (removed == 16) {
            broken.detail =
                "the callee removed 16 bytes of arguments: LookupCall is stdcall, declare it "
                "cdecl";
            return broken;
        }
        if (removed != 0) {
            broken.detail = "the callee moved the stack pointer by " + std::to_string(removed) +
                            " bytes; under cdecl the caller removes the arguments";
            return broken;
        }
        // Bit i stands for kProbedRegisters[i]: a value of 5 (binary 101) names entries 0 and 2.
        if (clobbered != 0) {
            std::string registers;
            for (int bit = 0; bit < kProbedRegisterCount; ++bit)
                if (clobbered & (1 << bit))
                    registers += std::string(registers.empty() ? "" : ", ") + kProbedRegisters[bit];
            broken.detail = std::string(c.what) + ": the callee did not preserve " + registers +
                            ", which the convention requires";
            return broken;
        }
    }
    // Built from the same table as the failure text, so the two cannot disagree on which registers
    // are probed.
    std::string kept;
    for (int bit = 0; bit < kProbedRegisterCount; ++bit)
        kept += std::string(bit == 0 ? "" : ", ") + kProbedRegisters[bit];
#if defined(__i386__)
    const std::string stack = "leaves its 16 bytes of arguments to the caller, ";
#else
    const std::string stack;
#endif
    return pass("the callee " + stack + "keeps " + kept +
                ", the x87 control word, MXCSR and the direction flag");
#else
    (void)subject;
    return {Status::Skip, "no stack probe for this processor"};
#endif
}

// Each call has one null among otherwise usable arguments, so an answer can be traced to it. The
// answers are reported, not judged: once the buffer is allocated, the result is a note whatever
// they are.
Outcome checkNullPointers(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    callbookhost::Pages buffer;
    if (!buffer.allocate(static_cast<std::size_t>(roomFor(known)))) return fail("out of memory");
    std::string answers;
    subject.step("a null context");
    answers += "null context: " +
               std::to_string(subject.call(nullptr, s.call.c_str(), buffer.data(), roomFor(known)));
    subject.step("a null callsign");
    answers += "; null call: " + std::to_string(subject.call(s.context.c_str(), nullptr,
                                                             buffer.data(), roomFor(known)));
    subject.step("a null buffer");
    // The size is the one checkSpeed passes for a found call, so that a too-small answer does not
    // hide what the null does.
    answers += "; null buffer: " + std::to_string(subject.call(s.context.c_str(), s.call.c_str(),
                                                               nullptr, known.n + 1));
    return note(answers + " (what this provider answers: the interface leaves null pointers open)");
}

}  // namespace

const std::vector<Check>& interfaceChecks() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<Check> checks = {
        {"exports", "LookupCall binds by name; on Windows the decorated name and ordinal 1 too",
         withLookup<checkExports>},
        {"convention",
         "the callee keeps the registers and state its convention requires (and on 32-bit "
         "leaves the arguments to the caller: cdecl)",
         withLookup<checkConvention>},
        {"null-pointers",
         "what null context, call and buffer do (a note: the interface leaves them open)",
         withRecord<checkNullPointers>, true},
    };
    return checks;
}

}  // namespace callbookcheck
