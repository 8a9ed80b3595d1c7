// The program each room is linked whole into, with only the rooms it stands
// on (qv_ROOM_stands in CMakeLists.txt): it links only when no call of the
// room runs up to a room above it. It is never run.
int main() { return 0; }
