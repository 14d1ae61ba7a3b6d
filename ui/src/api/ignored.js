// Failures the page leaves alone on purpose (it could do nothing about them, or
// a fallback takes over) still leave a trace in the console: what failed, and
// why.
export function logIgnored(what, cause) {
  console.warn(`${what} failed; the page carries on:`, cause)
}

// The same as a rejection handler.
export const ignoreFailure = (what) => (cause) => logIgnored(what, cause)

// A rejection handler for a call made again and again (a poll, each input):
// it says so the first time only.
export function ignoreRepeatedFailure(what) {
  let told = false
  return (cause) => {
    if (told) return
    told = true
    logIgnored(what, cause)
  }
}
