int tool_main(int argc, char** argv);

int main(int argc, char** argv) { return tool_main(argc, argv); }
