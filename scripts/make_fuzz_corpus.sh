#!/usr/bin/env bash
# Writes small seed corpora for the fuzz targets into the folder given (one subfolder
# per target): valid and near-valid documents, pictures and texts.
set -euo pipefail
out=${1:?usage: make_fuzz_corpus.sh OUTPUT_FOLDER}
mkdir -p "$out"/{fuzz_history,fuzz_settings,fuzz_image,fuzz_classifier,fuzz_search}

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]

def put(target, name, data):
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(out, target, name), "wb") as f:
        f.write(data)

item = {"contentHash": "t:" + "ab" * 32, "copiedAt": "2024-03-05T14:07:09.250Z",
        "createdAt": "2024-03-05T14:07:09.250Z", "filePaths": [],
        "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "isPinned": False, "kind": "text",
        "richTypes": ["public.rtf"], "sourceAppName": "Gedit",
        "sourceBundleID": "org.gnome.gedit", "text": "hello \u00e9 world"}
image = dict(item, id="0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", kind="image", text="",
             contentHash="i:" + "cd" * 32, richTypes=[],
             image={"byteCount": 1234, "fileName": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.png",
                    "height": 10, "thumbnailFileName": "x-preview.png", "width": 20})
files = dict(item, id="11111111-2222-3333-4444-555555555555", kind="file",
             text="/a\n/b", filePaths=["/a", "/b"], contentHash="f:" + "ef" * 32)
link = dict(item, id="aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", kind="link",
            text="https://example.org/a?b=c", copiedAt=0, createdAt=-12.5)
docs = {
    "full": {"items": [item, image, files, link], "version": 1},
    "empty": {"items": [], "version": 1},
    "minimal": {"items": [{"id": item["id"], "kind": "text", "createdAt": "2024-03-05T14:07:09Z"}]},
    "duplicates": {"items": [item, dict(item, id=files["id"]), dict(link, isPinned=True)], "version": 2},
    "badkind": {"items": [dict(item, kind="video")], "version": 1},
    "baddate": {"items": [dict(item, createdAt="yesterday")], "version": 1},
}
for name, doc in docs.items():
    put("fuzz_history", name + ".json", json.dumps(doc, sort_keys=True, separators=(",", ":")))
put("fuzz_history", "truncated.json", json.dumps(docs["full"])[:150])
put("fuzz_history", "nested.json", "[" * 100 + "]" * 100)

settings = {"excludedApps": [{"bundleID": "org.keepassxc.KeePassXC", "name": "KeePassXC"}],
            "hasSeenWelcome": True, "hotkey": {"keyCode": 9, "modifiers": 12},
            "isPaused": False, "panelPosition": "center", "retention": "week"}
put("fuzz_settings", "full.json", json.dumps(settings, indent=2, sort_keys=True))
put("fuzz_settings", "empty.json", "{}")
put("fuzz_settings", "partial.json", '{"retention":"year","isPaused":true}')
put("fuzz_settings", "badapp.json", '{"excludedApps":[{"bundleID":"x"}],"hotkey":{"keyCode":-1}}')
put("fuzz_settings", "notjson.json", "not json")

texts = ["https://example.org/path?q=1#frag", "  www.example.com  ", "mailto:ann@example.org",
         "file:///home/ann/a%20b.txt", "just some words\nand a line", "e\u0301\u00e9\uff21 \u00df",
         "http://[::1]:8080/", "ftp://user:pw@host/x", "\u202e\u200b\t\r\n", "a" * 300]
for i, t in enumerate(texts):
    put("fuzz_classifier", f"text{i}.txt", t)

# Search: entries separated by a 0x1e byte; the first record is the query.
search = ["hello\x1ehello world\x1eHELLO there\x1esay hello", "cafe\x1ecaf\u00e9 au lait\x1eCafe\u0301",
          "ab cd\x1eabc d\x1ea b c d", "tst\x1ethis is a test\x1et s t"]
for i, t in enumerate(search):
    put("fuzz_search", f"query{i}.txt", t)
PY

if command -v vips >/dev/null; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  vips black "$tmp/b.v" 7 5 --bands 3 >/dev/null
  vips linear "$tmp/b.v" "$tmp/c.v" 1 90 >/dev/null
  for ext in png jpg gif tif webp; do
    vips copy "$tmp/c.v" "$out/fuzz_image/small.$ext" 2>/dev/null || true
  done
  vips copy "$tmp/c.v" "$out/fuzz_image/small-alpha.png" 2>/dev/null || true
  vips copy "$tmp/c.v" "$out/fuzz_image/small.heic" 2>/dev/null || true
fi
printf 'not a picture' > "$out/fuzz_image/text.bin"
printf '%%PDF-1.4\n%%' > "$out/fuzz_image/pdf.bin"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>' > "$out/fuzz_image/svg.svg"
