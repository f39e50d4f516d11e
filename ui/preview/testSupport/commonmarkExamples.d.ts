// The package ships CommonMark's document and the examples read out of it, without types.
declare module "commonmark-spec" {
  export const tests: readonly { markdown: string; html: string; section: string; number: number }[];
}
