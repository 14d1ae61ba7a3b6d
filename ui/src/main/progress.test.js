// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { isRunning, progressPercent } from './progress.js'

describe('progress numbers', () => {
  it.each([
    [1, 200, 4],
    [0, 6, 4],
    [50, 100, 50],
    [7, 5, 100],
    [3, 0, 35],
    [0, undefined, 35],
  ])('%s of %s is %s %%', (current, total, percent) => {
    expect(progressPercent(current, total)).toBe(percent)
  })

  it.each([
    [null, false],
    [{ phase: 'completed' }, false],
    [{ phase: 'failed' }, false],
    [{ phase: 'prepare' }, true],
    [{ phase: 'originals' }, true],
  ])('%j running: %s', (progress, running) => {
    expect(isRunning(progress)).toBe(running)
  })
})
