// The default of a switch over a kind (an edit segment's, an overlay's type): a kind the switch
// does not name fails to compile there, where it would have taken another kind's branch or none.
export function unknownKind(value: never, what: string): never {
  throw new Error(`unknown ${what} ${JSON.stringify(value)}`);
}
