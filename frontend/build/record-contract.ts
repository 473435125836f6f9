// Compares the back end's record tables (as tests/record_contract/record_tables prints them) with
// the page's TypeScript declarations, key by key: the names, whether a key may be absent or null,
// the spellings of enumerations and the shape of every value inside.

import { dirname, join, relative } from "node:path";
import ts from "typescript";

/** A value's form on the wire, as the back end's tables describe it. */
export type WireType =
  | "string"
  | "number"
  | "boolean"
  | "unknown"
  | "custom"
  | "null"
  | { nullable: WireType }
  | { array: WireType }
  | { map: WireType }
  | { enum: string[]; reads: string[] }
  | { record: string; fields: WireField[] }
  | { tagKey: string; contentKey?: string; forms: { tag: string; type: WireType }[] };

export interface WireField {
  key: string;
  type: WireType;
  optionalMember: boolean;
  read: "required" | "optional" | "defaulted";
  write: "always" | "nullWhenAbsent" | "omittedWhenAbsent" | "never" | "omittedWhenFalse";
  alias?: string;
}

/** One record the page reads ("reply") or writes ("request"), with the page's type for it. */
export interface ContractEntry {
  page: string;
  direction: "reply" | "request";
  type: WireType;
}

/** The page's types, resolved by a type checker over the modules that declare them. */
export interface PageTypes {
  checker: ts.TypeChecker;
  /** The type of each expression, in order; undefined for one that names nothing. */
  types: (ts.Type | undefined)[];
}

const compilerOptions: ts.CompilerOptions = {
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  strict: true,
  noEmit: true,
  skipLibCheck: true,
  jsx: ts.JsxEmit.ReactJSX,
  types: [],
};

// The files on disk, parsed once for all the comparisons of a run.
const sourceFiles = new Map<string, ts.SourceFile | undefined>();

/**
 * Resolves type expressions ("RepoStatus", "GitHookAttemptResult<PushResult>") whose names are
 * exported by one of `modules`. `files` stands in for files on disk (the tests' fixtures).
 */
export function resolvePageTypes(
  expressions: string[],
  modules: string[],
  files: Record<string, string> = {},
): PageTypes {
  const anchor = join(dirname(modules[0]), "__record_contract__.ts");
  const host = ts.createCompilerHost(compilerOptions);
  const virtual = new Map(Object.entries(files));
  const fileExists = host.fileExists.bind(host);
  const readFile = host.readFile.bind(host);
  const readSourceFile = host.getSourceFile.bind(host);
  const getSourceFile: typeof readSourceFile = (name, language) => {
    if (!sourceFiles.has(name)) sourceFiles.set(name, readSourceFile(name, language));
    return sourceFiles.get(name);
  };
  host.fileExists = (name) => virtual.has(name) || name === anchor || fileExists(name);
  host.readFile = (name) => virtual.get(name) ?? readFile(name);

  // First pass: which module exports each name, so the expressions can be written qualified.
  const exportsOf = (program: ts.Program, checker: ts.TypeChecker, module: string) => {
    const source = program.getSourceFile(module);
    const symbol = source && checker.getSymbolAtLocation(source);
    return new Set(symbol ? checker.getExportsOfModule(symbol).map((exported) => exported.name) : []);
  };
  const importLines = modules.map((module, index) => {
    const path = relative(dirname(anchor), module).replace(/\.tsx?$/, "");
    const specifier = path.startsWith(".") ? path : `./${path}`;
    return `import type * as M${index} from "${specifier}";`;
  });
  const build = (text: string) => {
    host.getSourceFile = (name, language) =>
      name === anchor
        ? ts.createSourceFile(name, text, language)
        : virtual.has(name)
          ? ts.createSourceFile(name, virtual.get(name)!, language)
          : getSourceFile(name, language);
    return ts.createProgram([anchor, ...modules], compilerOptions, host);
  };

  const first = build(importLines.join("\n"));
  const firstChecker = first.getTypeChecker();
  const exported = modules.map((module) => exportsOf(first, firstChecker, module));
  const qualify = (expression: string) =>
    expression.replace(/\b[A-Z]\w*\b/g, (name) => {
      const index = exported.findIndex((names) => names.has(name));
      return index < 0 ? name : `M${index}.${name}`;
    });
  const aliases = expressions.map((expression, index) => `export type Entry${index} = ${qualify(expression)};`);
  const program = build([...importLines, ...aliases].join("\n"));
  const checker = program.getTypeChecker();
  const anchorFile = program.getSourceFile(anchor)!;
  const types = expressions.map((_, index) => {
    const declaration = anchorFile.statements.find(
      (statement): statement is ts.TypeAliasDeclaration =>
        ts.isTypeAliasDeclaration(statement) && statement.name.text === `Entry${index}`,
    );
    if (!declaration) return undefined;
    const type = checker.getTypeFromTypeNode(declaration.type);
    // A name that resolves to nothing gives the checker's error type.
    return (type as { intrinsicName?: string }).intrinsicName === "error" ? undefined : type;
  });
  return { checker, types };
}

/** Every disagreement between the tables and the page's types, as one sentence each. */
export function compareContract(entries: ContractEntry[], page: PageTypes): string[] {
  const problems: string[] = [];
  entries.forEach((entry, index) => {
    const type = page.types[index];
    if (!type) {
      problems.push(`${entry.page}: the page declares no such type`);
      return;
    }
    new Comparison(page.checker, entry.direction, problems).value(entry.page, entry.type, type);
  });
  return problems;
}

class Comparison {
  constructor(
    private readonly checker: ts.TypeChecker,
    private readonly direction: "reply" | "request",
    private readonly problems: string[],
  ) {}

  private report(path: string, text: string) {
    this.problems.push(`${path}: ${text}`);
  }

  private show(type: ts.Type) {
    return this.checker.typeToString(type);
  }

  /** The union's members without null and undefined, and whether null was among them. */
  private split(type: ts.Type) {
    const members = type.isUnion() ? type.types : [type];
    const rest = members.filter((member) => !(member.flags & (ts.TypeFlags.Null | ts.TypeFlags.Undefined)));
    return { hasNull: members.some((member) => member.flags & ts.TypeFlags.Null), rest };
  }

  value(path: string, wire: WireType, type: ts.Type): void {
    if (wire === "custom" || wire === "unknown") return;
    if (type.flags & (ts.TypeFlags.Any | ts.TypeFlags.Unknown)) return;
    const { hasNull, rest } = this.split(type);
    if (typeof wire === "object" && "nullable" in wire) {
      if (!hasNull && this.direction === "reply")
        this.report(path, "the back end may write null; the page's type has no null");
      this.value(path, wire.nullable, rest.length === 1 ? rest[0] : this.withoutNull(type, rest));
      return;
    }
    if (hasNull) this.report(path, "the page's type allows null; the back end never writes or reads it here");
    const is = (flags: ts.TypeFlags) => rest.length > 0 && rest.every((member) => member.flags & flags);
    if (wire === "string") {
      if (!is(ts.TypeFlags.StringLike)) this.report(path, `a text on the wire; the page has ${this.show(type)}`);
      return;
    }
    if (wire === "number") {
      if (!is(ts.TypeFlags.NumberLike)) this.report(path, `a number on the wire; the page has ${this.show(type)}`);
      return;
    }
    if (wire === "boolean") {
      if (!is(ts.TypeFlags.BooleanLike)) this.report(path, `a flag on the wire; the page has ${this.show(type)}`);
      return;
    }
    if (wire === "null") {
      this.report(path, `no value on the wire; the page has ${this.show(type)}`);
      return;
    }
    if ("enum" in wire) return this.enumeration(path, wire, rest, type);
    if ("array" in wire) {
      const element =
        rest.length === 1 && this.checker.isArrayType(rest[0])
          ? this.checker.getTypeArguments(rest[0] as ts.TypeReference)[0]
          : undefined;
      if (!element) return this.report(path, `a list on the wire; the page has ${this.show(type)}`);
      return this.value(`${path}[]`, wire.array, element);
    }
    if ("map" in wire) {
      const index = rest.length === 1 ? this.checker.getIndexInfoOfType(rest[0], ts.IndexKind.String) : undefined;
      if (!index) return this.report(path, `a map on the wire; the page has ${this.show(type)}`);
      return this.value(`${path}{}`, wire.map, index.type);
    }
    if ("fields" in wire) {
      if (rest.length !== 1 || !(rest[0].flags & ts.TypeFlags.Object || rest[0].isIntersection())) {
        return this.report(path, `a record on the wire; the page has ${this.show(type)}`);
      }
      return this.record(path, wire.fields, rest[0], new Set());
    }
    this.forms(path, wire, rest);
  }

  private enumeration(path: string, wire: { enum: string[]; reads: string[] }, rest: ts.Type[], type: ts.Type) {
    if (!rest.every((member) => member.isStringLiteral())) {
      return this.report(path, `one of ${wire.enum.join(", ")} on the wire; the page has ${this.show(type)}`);
    }
    const spellings = rest.map((member) => (member as ts.StringLiteralType).value);
    const unknown = spellings.filter((name) => !(this.direction === "reply" ? wire.enum : wire.reads).includes(name));
    const missing = this.direction === "reply" ? wire.enum.filter((name) => !spellings.includes(name)) : [];
    if (unknown.length > 0)
      this.report(path, `the back end knows no ${unknown.join(", ")} (it has ${wire.enum.join(", ")})`);
    if (missing.length > 0) this.report(path, `the page's type lacks ${missing.join(", ")}`);
  }

  private record(path: string, fields: WireField[], type: ts.Type, besides: Set<string>) {
    const open = this.checker.getIndexInfoOfType(type, ts.IndexKind.String) !== undefined;
    const properties = new Map(this.checker.getPropertiesOfType(type).map((property) => [property.name, property]));
    const known = new Set(besides);
    for (const field of fields) {
      const written = field.write !== "never";
      if (this.direction === "reply" && !written) continue;
      known.add(field.key);
      const at = `${path}.${field.key}`;
      const property = properties.get(field.key);
      if (!property) {
        if (!open) this.report(at, "missing from the page's type");
        continue;
      }
      const optional = (property.flags & ts.SymbolFlags.Optional) !== 0;
      const propertyType = this.checker.getTypeOfSymbol(property);
      const { hasNull, rest } = this.split(propertyType);
      let nullable: boolean;
      if (this.direction === "reply") {
        const mayBeAbsent = field.write === "omittedWhenAbsent" || field.write === "omittedWhenFalse";
        nullable = field.write === "nullWhenAbsent";
        if (optional && !mayBeAbsent) this.report(at, "always written; the page's type says it may be absent");
        if (!optional && mayBeAbsent) this.report(at, "left out when empty; the page's type says it is always there");
        if (nullable && !hasNull) this.report(at, "written as null when empty; the page's type has no null");
      } else {
        const mayBeAbsent = field.read !== "required";
        nullable = field.optionalMember;
        if (optional && !mayBeAbsent) this.report(at, "required by the back end; the page's type lets it be left out");
      }
      if (hasNull && !nullable)
        this.report(at, "the page's type allows null; the back end never writes or reads it here");
      if (rest.length === 0) continue;
      const valueType = rest.length === 1 ? rest[0] : this.withoutNull(propertyType, rest);
      this.value(at, field.type, valueType);
    }
    for (const name of properties.keys()) {
      if (!known.has(name)) this.report(`${path}.${name}`, "the back end has no such key");
    }
  }

  /** The property's type without null and undefined, for a union of several other members. */
  private withoutNull(original: ts.Type, rest: ts.Type[]): ts.Type {
    const nonNullable = this.checker.getNonNullableType(original);
    return nonNullable.isUnion() && nonNullable.types.length === rest.length ? nonNullable : original;
  }

  private forms(
    path: string,
    wire: { tagKey: string; contentKey?: string; forms: { tag: string; type: WireType }[] },
    rest: ts.Type[],
  ) {
    const tagOf = (member: ts.Type) => {
      const tag = this.checker.getPropertyOfType(member, wire.tagKey);
      const type = tag && this.checker.getTypeOfSymbol(tag);
      return type?.isStringLiteral() ? type.value : undefined;
    };
    const byTag = new Map(rest.map((member) => [tagOf(member), member]));
    for (const form of wire.forms) {
      const at = `${path}(${wire.tagKey}: ${form.tag})`;
      const member = byTag.get(form.tag);
      if (!member) {
        this.report(at, "a form the page's type lacks");
        continue;
      }
      if (wire.contentKey === undefined) {
        if (typeof form.type === "object" && "fields" in form.type)
          this.record(at, form.type.fields, member, new Set([wire.tagKey]));
        continue;
      }
      const content = this.checker.getPropertyOfType(member, wire.contentKey);
      if (form.type === "null") {
        if (content) this.report(`${at}.${wire.contentKey}`, "a form without content; the page's type has some");
        continue;
      }
      if (!content) {
        this.report(`${at}.${wire.contentKey}`, "missing from the page's type");
        continue;
      }
      this.value(`${at}.${wire.contentKey}`, form.type, this.checker.getTypeOfSymbol(content));
    }
    for (const tag of byTag.keys()) {
      if (!wire.forms.some((form) => form.tag === tag))
        this.report(`${path}(${wire.tagKey}: ${String(tag)})`, "the back end has no such form");
    }
  }
}
