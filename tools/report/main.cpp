// vexareport [FOLDER] [--all | --at "YYYY-MM-DD HH:MM:SS"] [--json] | --codes
int wmain() { return 0; }
