// @vitest-environment node
import { describe, expect, it } from 'vitest'
import {
  AVAILABLE,
  SELECTED,
  saveSelection,
  selectionReducer,
  selectionSaves,
  startingSelection,
  withAdded,
  withoutChecked,
} from './photoSelection.js'

const photo = (n, groupId = 'g1') => ({ photoId: `p${n}`, groupId })
const ids = (photos) => photos.map((p) => p.photoId)
const checks = (state) => ({ [AVAILABLE]: [...state.checked[AVAILABLE]], [SELECTED]: [...state.checked[SELECTED]] })
const run = (state, ...actions) => actions.reduce(selectionReducer, state)

describe('adding to the selection', () => {
  it.each([
    ['appends the photos it does not hold, in their order', [1, 2], [3, 1, 4], 5, { selected: ['p1', 'p2', 'p3', 'p4'] }],
    ['may fill it to its limit', [1], [2, 3], 3, { selected: ['p1', 'p2', 'p3'] }],
    ['counts only the new photos against the limit', [1, 2], [2, 3], 3, { selected: ['p1', 'p2', 'p3'] }],
    ['refuses what would pass the limit', [1, 2], [3, 4], 3, { overLimit: true }],
    ['makes nothing of photos it holds', [1, 2], [2, 1], 2, null],
    ['makes nothing of no photos', [1], [], 0, null],
  ])('%s', (_, held, offered, limit, expected) => {
    const added = withAdded(held.map((n) => photo(n)), offered.map((n) => photo(n)), limit)
    expect(added?.selected ? { selected: ids(added.selected) } : added).toEqual(expected)
  })
})

describe('the selection state', () => {
  const start = () => startingSelection([photo(1), photo(2), photo(3)])

  it('starts from the handed list as shown and saved, or from none', () => {
    expect(ids(start().saved)).toEqual(['p1', 'p2', 'p3'])
    expect(startingSelection(null)).toEqual({ selected: [], saved: [], checked: { available: new Set(), selected: new Set() } })
  })

  it('checks and unchecks each pane on its own', () => {
    const state = run(
      start(),
      { type: 'toggled', pane: AVAILABLE, photoId: 'p7' },
      { type: 'toggled', pane: SELECTED, photoId: 'p2' },
      { type: 'toggled', pane: AVAILABLE, photoId: 'p8' },
      { type: 'toggled', pane: AVAILABLE, photoId: 'p7' },
    )
    expect(checks(state)).toEqual({ available: ['p8'], selected: ['p2'] })
  })

  it.each([
    ['checks all when some are unchecked', ['p7'], ['p7', 'p8']],
    ['unchecks all once all are checked', ['p7', 'p8'], []],
    ['counts only the photos shown', ['p9'], ['p7', 'p8']],
  ])('the available pane %s', (_, checkedBefore, checkedAfter) => {
    const before = run(start(), ...checkedBefore.map((photoId) => ({ type: 'toggled', pane: AVAILABLE, photoId })))
    const after = selectionReducer(before, { type: 'availableAllToggled', photos: [photo(7), photo(8)] })
    expect(checks(after)[AVAILABLE]).toEqual(checkedAfter)
  })

  it('spends the available checks on an addition and keeps the selection checks', () => {
    const state = run(
      start(),
      { type: 'toggled', pane: AVAILABLE, photoId: 'p7' },
      { type: 'toggled', pane: SELECTED, photoId: 'p1' },
      { type: 'added', selected: [photo(1), photo(2), photo(3), photo(7)] },
    )
    expect(ids(state.selected)).toEqual(['p1', 'p2', 'p3', 'p7'])
    expect(ids(state.saved)).toEqual(['p1', 'p2', 'p3'])
    expect(checks(state)).toEqual({ available: [], selected: ['p1'] })
  })

  it('lets the checked photos go, then their checks', () => {
    const checked = run(start(), { type: 'toggled', pane: SELECTED, photoId: 'p1' }, { type: 'toggled', pane: SELECTED, photoId: 'p3' })
    const next = withoutChecked(checked)
    expect(ids(next)).toEqual(['p2'])
    const state = selectionReducer(checked, { type: 'checkedLetGo', selected: next })
    expect(ids(state.selected)).toEqual(['p2'])
    expect(checks(state)[SELECTED]).toEqual([])
  })

  it('removes one photo, takes a loaded list as shown and saved, and a saved one as saved', () => {
    const removed = selectionReducer(start(), { type: 'removed', photoId: 'p2' })
    expect(ids(removed.selected)).toEqual(['p1', 'p3'])
    const saved = selectionReducer(removed, { type: 'saved', photos: removed.selected })
    expect(ids(saved.saved)).toEqual(['p1', 'p3'])
    const loaded = selectionReducer(saved, { type: 'loaded', photos: [photo(9)] })
    expect([ids(loaded.selected), ids(loaded.saved)]).toEqual([['p9'], ['p9']])
  })

  it('leaves the state alone on an action it does not know', () => {
    const state = start()
    expect(selectionReducer(state, { type: 'unknown' })).toBe(state)
  })
})

describe('saving the selection', () => {
  it.each([
    [
      'one save per group, the saved groups first, shrinking only where fewer photos remain',
      [photo(1, 'g1'), photo(2, 'g1'), photo(3, 'g3')],
      [photo(2, 'g1'), photo(3, 'g3'), photo(5, 'g2')],
      [
        { groupId: 'g1', photoIds: ['p2'], allowShrink: true },
        { groupId: 'g3', photoIds: ['p3'], allowShrink: false },
        { groupId: 'g2', photoIds: ['p5'], allowShrink: false },
      ],
      ['p1'],
    ],
    [
      'an emptied group saved empty',
      [photo(1, 'g1'), photo(2, 'g2')],
      [photo(2, 'g2')],
      [
        { groupId: 'g1', photoIds: [], allowShrink: true },
        { groupId: 'g2', photoIds: ['p2'], allowShrink: false },
      ],
      ['p1'],
    ],
    [
      'a new order kept as it is',
      [photo(1), photo(2)],
      [photo(2), photo(1)],
      [{ groupId: 'g1', photoIds: ['p2', 'p1'], allowShrink: false }],
      [],
    ],
  ])('%s', (_, saved, next, groups, removed) => {
    expect(selectionSaves(saved, next)).toEqual({ groups, removed })
  })

  const recorder = (failOn) => {
    const calls = []
    return {
      calls,
      saveGroup: async (groupId, photoIds, allowShrink) => {
        calls.push(['save', groupId, photoIds, allowShrink])
        if (groupId === failOn) throw new Error('refused')
      },
      clearWallpaper: async (photoIds) => calls.push(['clear', photoIds]),
    }
  }

  it('sends the saves in turn and clears the photos let go last', async () => {
    const commands = recorder()
    await saveSelection([photo(1, 'g1'), photo(2, 'g2')], [photo(2, 'g2')], commands)
    expect(commands.calls).toEqual([
      ['save', 'g1', [], true],
      ['save', 'g2', ['p2'], false],
      ['clear', ['p1']],
    ])
  })

  it('stops at the first refused save', async () => {
    const commands = recorder('g1')
    await expect(saveSelection([photo(1, 'g1'), photo(2, 'g2')], [photo(2, 'g2')], commands)).rejects.toThrow('refused')
    expect(commands.calls).toEqual([['save', 'g1', [], true]])
  })
})
