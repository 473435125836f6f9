// One function per back-end command, building the argument object the command reads.
export * from "./ai";
export * from "./branches";
export * from "./history";
export * from "./identity";
export * from "./repository";
export * from "./sequencer";
export * from "./settings";
export * from "./stash";
export * from "./submodules";
export * from "./sync";
export * from "./updates";
export * from "./windows";
export type * from "./ai-types";
export type * from "./app-types";
export type * from "./types";
