// The screensaver's six slide transitions, as the slideshow library's effect
// options, and the random choices each page makes for itself.

export const SCREENSAVER_TRANSITIONS = [
  { effect: 'fade', fadeEffect: { crossFade: true } },
  {
    effect: 'creative',
    creativeEffect: { prev: { translate: ['-100%', 0, 0] }, next: { translate: ['100%', 0, 0] } },
  },
  {
    effect: 'creative',
    creativeEffect: { prev: { translate: ['100%', 0, 0] }, next: { translate: ['-100%', 0, 0] } },
  },
  {
    effect: 'creative',
    creativeEffect: { prev: { translate: [0, '-100%', 0] }, next: { translate: [0, '100%', 0] } },
  },
  {
    effect: 'creative',
    creativeEffect: { prev: { translate: [0, '100%', 0] }, next: { translate: [0, '-100%', 0] } },
  },
  {
    effect: 'creative',
    creativeEffect: { prev: { scale: 0.7, opacity: 0 }, next: { scale: 1.3, opacity: 0 } },
  },
]

export function pickTransition(random = Math.random) {
  return SCREENSAVER_TRANSITIONS[Math.floor(random() * SCREENSAVER_TRANSITIONS.length)]
}

// A random comparator, not an even shuffle: the order only needs to differ
// between windows and runs.
export function randomOrder(list, random = Math.random) {
  return [...list].sort(() => random() - 0.5)
}
