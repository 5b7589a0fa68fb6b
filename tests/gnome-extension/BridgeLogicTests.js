// The extension's own decisions, without a shell: what an announcement is, who may
// register, which accelerators it takes, where it puts a window and when it gives the
// focus back to the window pasted into.
// Run as: gjs -m BridgeLogicTests.js MODULE_FOLDER SCRIPT_FOLDER, the folders of the 45+ and
// the 43-44 forms of the extension.
import {exit, programArgs} from 'system';

const {kindOfChange, isProgramExecutable, isAccelerator, placement, registrationRefusal, returnsFocus, BRIDGE_VERSION} =
    await import(`file://${programArgs[0]}/bridge.js`);

let failures = 0;
function expect(name, actual, expected) {
    const a = JSON.stringify(actual), e = JSON.stringify(expected);
    if (a !== e) {
        failures += 1;
        printerr(`FAIL ${name}: got ${a}, expected ${e}`);
    }
}

// Sources stand in for mutter's: only their identity matters.
const copied = {name: 'copied'}, keptByMutter = {name: 'kept'}, ours = {name: 'ours'}, other = {name: 'other'};
const none = {source: null, emptied: false, lastSource: null};
const kindCases = [
    ['a first copy', none, copied, {}, 'new'],
    ['the clipboard emptied', {source: copied, emptied: false, lastSource: copied}, null, {}, 'emptied'],
    ['the same source again', {source: copied, emptied: false, lastSource: copied}, copied, {}, 'restated'],
    ['mutter keeping the content of an owner that exited',
        {source: null, emptied: true, lastSource: copied}, keptByMutter, {isMemorySource: true}, 'restated'],
    ['a client copying after the clipboard emptied',
        {source: null, emptied: true, lastSource: copied}, other, {isMemorySource: false}, 'new'],
    ['our own write', {source: copied, emptied: false, lastSource: copied}, ours, {ownSource: ours}, 'own'],
    ['a shell copy after our write was taken over and emptied',
        {source: null, emptied: true, lastSource: ours}, keptByMutter, {ownSource: ours, isMemorySource: true}, 'new'],
    ['another copy', {source: copied, emptied: false, lastSource: copied}, other, {isMemorySource: true}, 'new'],
];
for (const [name, previous, source, facts, expected] of kindCases)
    expect(name, kindOfChange(previous, source, {ownSource: null, isMemorySource: false, ...facts}), expected);

const program = '/usr/bin/vellumor';
const executableCases = [
    ['the program', '/usr/bin/vellumor', program, true],
    ['the program replaced by an upgrade', '/usr/bin/vellumor (deleted)', program, true],
    ['another executable', '/usr/bin/python3', program, false],
    ['a longer path that starts alike', '/usr/bin/vellumor-evil', program, false],
    ['a copy elsewhere', '/tmp/vellumor', program, false],
    ['no executable', null, program, false],
    ['no program configured', '/usr/bin/vellumor', '', false],
    ['a relative program', 'vellumor', 'vellumor', false],
];
for (const [name, target, allowed, expected] of executableCases)
    expect(name, isProgramExecutable(target, allowed), expected);

const who = {sender: ':1.7', nameOwner: ':1.7', executable: program, program, programVersion: BRIDGE_VERSION};
const registrationCases = [
    ['the program', {}, null],
    ['a caller that does not own the name', {nameOwner: ':1.9'}, 'org.freedesktop.DBus.Error.AccessDenied'],
    ['nobody owns the name', {nameOwner: null}, 'org.freedesktop.DBus.Error.AccessDenied'],
    ['the name\'s owner running another executable', {executable: '/usr/bin/python3.11'}, 'org.freedesktop.DBus.Error.AccessDenied'],
    ['the name\'s owner whose process is gone', {executable: null}, 'org.freedesktop.DBus.Error.AccessDenied'],
    ['a newer program', {programVersion: BRIDGE_VERSION + 1}, 'app.vellumor.Bridge.Error.Version'],
    ['an older program', {programVersion: BRIDGE_VERSION - 1}, 'app.vellumor.Bridge.Error.Version'],
    ['another executable of another version', {executable: '/tmp/x', programVersion: 99}, 'org.freedesktop.DBus.Error.AccessDenied'],
];
for (const [name, change, expected] of registrationCases)
    expect(`registration: ${name}`, registrationRefusal({...who, ...change})?.error ?? null, expected);
expect('a version refusal names both versions',
    new RegExp(`version 7.*version ${BRIDGE_VERSION}`).test(registrationRefusal({...who, programVersion: 7}).message), true);

const acceleratorCases = [
    ['<Super><Shift>0x37', true], ['<Control><Alt>0x3a', true], ['0x37', true],
    ['<Super>v', false], ['', false], ['<Super><Shift>0x37 ', false], ['<Meta>0x37', false],
    ['<Shift>0x37<Super>', false], ['0x1234', false],
];
for (const [text, expected] of acceleratorCases)
    expect(`accelerator ${text}`, isAccelerator(text), expected);

const area = {x: 0, y: 32, width: 1280, height: 768};
const size = {width: 720, height: 460};
const placementCases = [
    ['beside the pointer', {x: 100, y: 200}, true, {x: 104, y: 204}],
    ['kept inside at the bottom right', {x: 1270, y: 790}, true, {x: 552, y: 332}],
    ['kept inside at the top left', {x: -50, y: 0}, true, {x: 8, y: 40}],
    ['centred and raised', {x: 0, y: 0}, false, {x: 280, y: 125}],
];
for (const [name, pointer, nearPointer, expected] of placementCases)
    expect(name, placement(size, pointer, area, nearPointer), expected);

// Windows stand in for mutter's: only their identity matters. The program runs as 40.
const form = {name: 'form'}, notice = {name: 'notice'}, browser = {name: 'browser'};
const kept = {window: form, until: 3000};
const focus = {kept, focus: notice, focusPid: 40, clientPid: 40, now: 1000};
const focusCases = [
    ['a window of the program took it after a paste', {}, true],
    ['the window pasted into has it', {focus: form, focusPid: 41}, false],
    ['another application took it', {focus: browser, focusPid: 41}, false],
    ['too long after the paste', {now: 3001}, false],
    ['nothing was pasted', {kept: null}, false],
    ['no window has it', {focus: null, focusPid: undefined}, false],
    ['no program is registered', {clientPid: 0, focusPid: 0}, false],
];
for (const [name, change, expected] of focusCases)
    expect(`focus: ${name}`, returnsFocus({...focus, ...change}), expected);

// The 43-44 form is the same logic, loaded as GNOME Shell 43 loads a script.
imports.searchPath.unshift(programArgs[1]);
const script = imports.bridge;
expect('the script form has the bridge', typeof script.Bridge, 'function');
expect('the script form has the same version', script.BRIDGE_VERSION, (await import(`file://${programArgs[0]}/bridge.js`)).BRIDGE_VERSION);
expect('the script form decides alike', script.kindOfChange(none, copied, {}), 'new');

if (failures > 0)
    exit(1);
print('all bridge logic cases hold');
