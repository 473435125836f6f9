/** One namespace of the catalogue: nested groups whose leaves are the texts. */
export interface CatalogueTree {
  readonly [key: string]: string | CatalogueTree;
}
