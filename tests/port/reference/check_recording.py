# Reads a recording as an outside program would and checks it: the grammar of
# every line, and that each camera value reads back to the float32 the
# recording run had. Usage: check_recording.py RECORDING EXPECTED LINE_END
# EXPECTED holds one line per camera line: "frame yawbits pitchbits" with the
# float32 bit patterns in hexadecimal. LINE_END is "lf" or "crlf".
# Prints "ok N" (N input lines) or the first fault.
import re
import struct
import sys

recording, expected_file, line_end = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(recording, 'rb').read().decode('ascii')
end = '\r\n' if line_end == 'crlf' else '\n'
if not data.endswith(end):
    sys.exit(print('the file does not end with a line end') or 0)
lines = data[:-len(end)].split(end)
expected = {}
for row in open(expected_file).read().split('\n'):
    if row:
        frame, yaw, pitch = row.split()
        expected[int(frame)] = (int(yaw, 16), int(pitch, 16))

hex_number = r'(0|[1-9a-f][0-9a-f]*)'
input_line = re.compile(r'(0|[1-9][0-9]*) ' + hex_number + (' ' + hex_number) * 4 + r'( (\S+) (\S+))?')

def float_bits(text):
    return struct.unpack('<I', struct.pack('<f', float(text)))[0]

def fault(n, why):
    print(f'line {n + 1} "{lines[n]}": {why}')
    sys.exit(0)

if not re.fullmatch(r'clock -?(0|[1-9][0-9]*)', lines[0]):
    fault(0, 'not a clock line')
n = 1
for word in ('attack-turn', 'sprint'):
    if n < len(lines) and lines[n] == word:
        n += 1
inputs = 0
last_frame = -1
for i in range(n, len(lines)):
    line = lines[i]
    if '\r' in line or '\n' in line:
        fault(i, 'a stray line-end character')
    m = input_line.fullmatch(line)
    if not m:
        fault(i, 'not an input line')
    frame = int(m.group(1))
    if frame <= last_frame:
        fault(i, 'frames out of order')
    last_frame = frame
    if int(m.group(2), 16) > 0xFFFF or any(int(m.group(k), 16) > 0xFF for k in range(3, 7)):
        fault(i, 'a value beyond its field')
    if m.group(7) is not None:
        if frame not in expected:
            fault(i, 'camera values on a frame without motion')
        got = (float_bits(m.group(8)), float_bits(m.group(9)))
        if got != expected.pop(frame):
            fault(i, 'a camera value does not read back to its float32')
    inputs += 1
if expected:
    print(f'frames with camera motion but no camera values: {sorted(expected)[:5]}')
    sys.exit(0)
print(f'ok {inputs}')
