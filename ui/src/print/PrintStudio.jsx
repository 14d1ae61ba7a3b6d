// Print Studio comes with its own page work; until then the dashboard's mount
// point renders nothing.
export function PrintStudio() {
  return null
}
