// The extension's own decisions, without a shell: what an announcement is, who may
// register, which accelerators it takes, where it puts a window, and which notice pictures
// it takes and where it shows them.
// Run as: gjs -m BridgeLogicTests.js MODULE_FOLDER SCRIPT_FOLDER, the folders of the 45+ and
// the 43-44 forms of the extension.
import {exit, programArgs} from 'system';

const {
    kindOfChange, isProgramExecutable, isAccelerator, placement, registrationRefusal, noticePictureSize,
    noticePlacement, BRIDGE_VERSION, NOTICE_MAX_WIDTH, NOTICE_MAX_HEIGHT, NOTICE_MAX_BYTES,
} = await import(`file://${programArgs[0]}/bridge.js`);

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

// A PNG header of these fields, followed by `more` bytes of whatever: only the header is read.
function pngHeader({width = 200, height = 40, depth = 8, colour = 6, interlace = 0, chunk = 'IHDR',
    signature = [137, 80, 78, 71, 13, 10, 26, 10], more = 20} = {}) {
    const bytes = new Uint8Array(33 + more);
    const view = new DataView(bytes.buffer);
    bytes.set(signature, 0);
    view.setUint32(8, 13);
    bytes.set([...chunk].map(c => c.charCodeAt(0)), 12);
    view.setUint32(16, width);
    view.setUint32(20, height);
    bytes.set([depth, colour, 0, 0, interlace], 24);
    return bytes;
}
const pictureCases = [
    ['a card', pngHeader(), {width: 200, height: 40}],
    ['the largest card', pngHeader({width: NOTICE_MAX_WIDTH, height: NOTICE_MAX_HEIGHT}),
        {width: NOTICE_MAX_WIDTH, height: NOTICE_MAX_HEIGHT}],
    ['too wide', pngHeader({width: NOTICE_MAX_WIDTH + 1}), null],
    ['too tall', pngHeader({height: NOTICE_MAX_HEIGHT + 1}), null],
    ['a width of 2^32 - 1', pngHeader({width: 0xffffffff}), null],
    ['no pixels', pngHeader({width: 0}), null],
    ['RGB without alpha', pngHeader({colour: 2}), null],
    ['a palette', pngHeader({colour: 3}), null],
    ['16 bits a channel', pngHeader({depth: 16}), null],
    ['interlaced', pngHeader({interlace: 1}), null],
    ['another chunk first', pngHeader({chunk: 'tEXt'}), null],
    ['a JPEG', pngHeader({signature: [0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46]}), null],
    ['cut inside the header', pngHeader().subarray(0, 32), null],
    ['larger than allowed', pngHeader({more: NOTICE_MAX_BYTES}), null],
    ['no bytes at all', new Uint8Array(0), null],
    ['text, not bytes', 'not a picture', null],
];
for (const [name, bytes, expected] of pictureCases)
    expect(`picture: ${name}`, noticePictureSize(bytes), expected);

// The notice on a 1280 by 800 area whose top bar takes 32.
const noticeArea = {x: 0, y: 32, width: 1280, height: 768};
const noticeCases = [
    ['centred, its gap above the bottom', {width: 200, height: 40}, 100, {x: 540, y: 660}],
    ['a gap larger than the area keeps it in', {width: 200, height: 40}, 5000, {x: 540, y: 32}],
    ['wider than the area starts at its left', {width: 1400, height: 40}, 100, {x: 0, y: 660}],
];
for (const [name, size, gap, expected] of noticeCases)
    expect(`notice: ${name}`, noticePlacement(size, noticeArea, gap), expected);

// The 43-44 form is the same logic, loaded as GNOME Shell 43 loads a script.
imports.searchPath.unshift(programArgs[1]);
const script = imports.bridge;
expect('the script form has the bridge', typeof script.Bridge, 'function');
expect('the script form has the same version', script.BRIDGE_VERSION, (await import(`file://${programArgs[0]}/bridge.js`)).BRIDGE_VERSION);
expect('the script form decides alike', script.kindOfChange(none, copied, {}), 'new');

if (failures > 0)
    exit(1);
print('all bridge logic cases hold');
