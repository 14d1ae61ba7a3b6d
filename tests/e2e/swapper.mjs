// Swaps what one name holds, `count` times, with a short pause between swaps:
//   node swapper.mjs <place> <parked-first> <parked-second> <count> <done-source> <done>
// <place> starts out holding the first thing and <parked-second> the second;
// <parked-first> must not exist. At the end <place> holds the first thing again
// and <done-source> is copied to <done>, so a page can see that the swaps ended.
import { copyFileSync, renameSync } from 'node:fs'

const [place, parkedFirst, parkedSecond, countText, doneSource, done] = process.argv.slice(2)
const count = Number(countText)
const pause = new Int32Array(new SharedArrayBuffer(4))

let holdsFirst = true
for (let swap = 0; swap < count; swap += 1) {
  if (holdsFirst) {
    renameSync(place, parkedFirst)
    renameSync(parkedSecond, place)
  } else {
    renameSync(place, parkedSecond)
    renameSync(parkedFirst, place)
  }
  holdsFirst = !holdsFirst
  Atomics.wait(pause, 0, 0, 0.2)
}
if (!holdsFirst) {
  renameSync(place, parkedSecond)
  renameSync(parkedFirst, place)
}
copyFileSync(doneSource, done)
