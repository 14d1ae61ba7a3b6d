// How a running job shows: a ProgressEvent counts as running until its phase
// says the job has ended.
export function isRunning(progress) {
  return progress != null && progress.phase !== 'completed' && progress.phase !== 'failed'
}

// Bar width in per cent: a job that has just started still shows a sliver, a
// count past its total a full bar, and an unknown total a fixed share.
export function progressPercent(current, total) {
  if (!(total > 0)) return 35
  return Math.min(100, Math.max(4, (current / total) * 100))
}
